#include "System.h"

// What the tests ask of Linux alone: the process's handles and memory, from /proc.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

#include <malloc.h>

namespace testing {

namespace {

qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    qFatal("no %s in /proc/self/status", name);
}

} // namespace

qsizetype openHandles()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// What glibc keeps free for reuse is handed back first.
qint64 residentBytes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    return statusField("VmRSS:");
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak resident size");
    return true;
}

qint64 peakResidentBytes()
{
    return statusField("VmHWM:");
}

} // namespace testing
