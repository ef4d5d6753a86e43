#include "StandInEmulator.h"

#include "Sandbox.h"

#include <host/os/Names.h>

#include <QDirIterator>
#include <QFile>

namespace testing {

StandInEmulator::~StandInEmulator()
{
    qputenv("PATH", m_previousPath);
}

QList<QList<QByteArray>> StandInEmulator::runBytes() const
{
    QList<QList<QByteArray>> found;
    // The directory order is the order of the results, so none is promised.
    QDirIterator it(m_runs, {QStringLiteral("*.args")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> arguments = file.readAll().split('\0');
        // "a\0b\0" splits into "a", "b", "". A run with no arguments gives [""], which becomes an
        // empty list.
        arguments.removeLast(); // after the last argument's end
        found.append(arguments);
    }
    return found;
}

QList<QStringList> StandInEmulator::runs() const
{
    QList<QStringList> found;
    for (const QList<QByteArray> &run : runBytes()) {
        QStringList arguments;
        for (const QByteArray &argument : run)
            arguments.append(host::nameFromBytes(argument));
        found.append(arguments);
    }
    return found;
}

QList<int> StandInEmulator::windowStates() const
{
    QList<int> found;
    QDirIterator it(m_runs, {QStringLiteral("*.show")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            found.append(file.readAll().trimmed().toInt());
    }
    return found;
}

} // namespace testing
