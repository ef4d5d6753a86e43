#include "System.h"

// What the tests ask of Linux alone: the process's handles and memory, from /proc, a limit on
// its address space measured from there, and a change of user that leaves the process open to a sanitizer's leak checker.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

#include <grp.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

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

QStringList loadedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    QStringList files;
    // "address perms offset dev inode path": the path, where there is one, is the sixth field.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(5).startsWith('/'))
            files.append(QFile::decodeName(fields.mid(5).join(' ')));
    }
    files.removeDuplicates();
    return files;
}

std::optional<QStringList> openFileNames()
{
    QStringList names;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target);
        if (n > 0)
            names.append(QFile::decodeName(QByteArray(target, n)));
    }
    return names;
}

bool limitAddressSpace(qint64 extraBytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = rlim_t(statusField("VmSize:") + extraBytes);
    return limit.rlim_cur <= limit.rlim_max && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool becomeUser(quint32 id)
{
    // Changing the user makes a process undumpable, and the leak checker of a sanitizer build
    // then cannot look at it; it stays a plain process of that user.
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(id)) == 0 && ::setuid(uid_t(id)) == 0
        && ::geteuid() == id && ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

} // namespace testing
