#include "StandInEmulator.h"

#include "Sandbox.h"

#include <QFile>

namespace testing {

StandInEmulator::StandInEmulator(const Sandbox &box, bool executable)
    : m_previousPath(qgetenv("PATH")), m_runs(box.makeDir(QStringLiteral("runs")))
{
    const QString bin = box.makeDir(QStringLiteral("bin"));
    // A copy of the stand-in program, which writes its runs to "runs" beside its own folder.
    // Without an executable extension it is a file Windows does not run.
    const QString name = executable ? QStringLiteral("bin/dboy.exe") : QStringLiteral("bin/dboy");
    if (!QFile::copy(QStringLiteral(PALVANE_STANDIN_DBOY), box.path(name)))
        qFatal("cannot copy the stand-in emulator %s", PALVANE_STANDIN_DBOY);
    qputenv("PATH", bin.toLocal8Bit() + ';' + m_previousPath);
}

} // namespace testing
