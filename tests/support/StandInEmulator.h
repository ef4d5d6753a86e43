#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace testing {

class Sandbox;

// A stand-in "dboy" put first on PATH while this object lives. Each process it starts writes
// the arguments it received, each ended by a zero byte, to a file of its own in the sandbox.
class StandInEmulator {
public:
    explicit StandInEmulator(const Sandbox &box, bool executable = true);
    ~StandInEmulator();
    StandInEmulator(const StandInEmulator &) = delete;
    StandInEmulator &operator=(const StandInEmulator &) = delete;

    // The arguments of every process started so far, in no particular order: as received, and
    // decoded as file names are.
    QList<QList<QByteArray>> runBytes() const;
    QList<QStringList> runs() const;
    // The state each process's window was to start in (3: maximised), where the system hands a
    // program one (Windows); empty elsewhere.
    QList<int> windowStates() const;

private:
    QByteArray m_previousPath;
    QString m_runs;
};

} // namespace testing
