#pragma once
// Measures that take a process of their own: this program started again as
//
//   palvane_bench --child MODE CLOCK ARGUMENTS...
//
// where CLOCK is the parent's reading of the monotonic clock (one for the whole system) as it
// started the child, so that a child can time itself from the moment it was started. main()
// hands each MODE to the area that runs it; the child prints its figures on one line.

#include "harness/Timing.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace bench {

// Runs a child in `workDir` (this process's where empty) and returns the fields of what it
// printed, or nothing where it failed or did not end within `limitMs`; it is then ended.
std::optional<QList<QByteArray>> runChild(const QString &mode, const QStringList &arguments,
                                          const QString &workDir, int limitMs);
// The same, of another build of this program at `program`.
std::optional<QList<QByteArray>> runChildOf(const QString &program, const QString &mode,
                                            const QStringList &arguments, const QString &workDir,
                                            int limitMs);

// In a child, from its command line: when its parent started it.
Clock::time_point childStarted(char **argv);
// In a child, once its application is made: its ARGUMENTS.
QStringList childArguments();

} // namespace bench
