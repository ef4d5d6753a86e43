#include "StandInEmulator.h"

#include "Sandbox.h"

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

} // namespace testing
