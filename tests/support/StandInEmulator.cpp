#include "StandInEmulator.h"

#include "Sandbox.h"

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
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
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

QList<QStringList> StandInEmulator::runs() const
{
    QList<QStringList> found;
    QDirIterator it(m_runs, {QStringLiteral("*.args")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        arguments.removeLast(); // after the last line's end
        found.append(arguments);
    }
    return found;
}

} // namespace testing
