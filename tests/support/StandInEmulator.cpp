#include "StandInEmulator.h"

#include "Sandbox.h"

#include <host/os/Platform.h>

#include <QDirIterator>
#include <QFile>

namespace testing {

StandInEmulator::StandInEmulator(const Sandbox &box, bool executable)
    : m_previousPath(qgetenv("PATH")), m_runs(box.makeDir(QStringLiteral("runs")))
{
    const QString bin = box.makeDir(QStringLiteral("bin"));
    // Written under a temporary name and renamed, so that a reader never sees half a list.
    box.writeFile(QStringLiteral("bin/dboy"),
                  "#!/bin/sh\n"
                  "out='" + QFile::encodeName(m_runs) + "'/$$\n"
                  "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$out.part\"\n"
                  "mv \"$out.part\" \"$out.args\"\n");
    QFile::setPermissions(bin + QStringLiteral("/dboy"),
                          executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                     : QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_previousPath);
}

StandInEmulator::~StandInEmulator()
{
    qputenv("PATH", m_previousPath);
}

QList<QList<QByteArray>> StandInEmulator::runBytes() const
{
    QList<QList<QByteArray>> found;
    QDirIterator it(m_runs, {QStringLiteral("*.args")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> arguments = file.readAll().split('\0');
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

} // namespace testing
