#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace testing {

class Sandbox;

// A stand-in "dboy" put first on PATH while this object lives: a shell script, or on Windows a
// small program. Each process it starts writes the arguments it received, one a line, to a file
// of its own in the sandbox.
class StandInEmulator {
public:
    // How long a started process may take to write its arguments: a start under Wine on a
    // busy machine takes seconds.
    static constexpr int StartTimeoutMs = 60'000;

    explicit StandInEmulator(const Sandbox &box, bool executable = true);
    ~StandInEmulator();
    StandInEmulator(const StandInEmulator &) = delete;
    StandInEmulator &operator=(const StandInEmulator &) = delete;

    // The arguments of every process started so far, in no particular order.
    QList<QStringList> runs() const;
    // The window state each run was asked for (SW_SHOWMAXIMIZED...), where the system tells.
    QList<int> showCommands() const;

private:
    QByteArray m_previousPath;
    QString m_runs;
};

} // namespace testing
