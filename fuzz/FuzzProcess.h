#pragma once

// A launcher on bare controls of the offscreen platform (see tests/support/LauncherFixture.h),
// made once per fuzzing process, in a temporary current directory of its own.

#include <core/Launcher.h>
#include <host/runtime/Program.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

core::Launcher &launcher();
// The run the launcher belongs to: its files and its waits.
host::Program &program();

// The temporary directory that is the current directory while fuzzing.
QString scratchPath(const QString &name);

void writeScratchFile(const QString &name, const QByteArray &bytes);

} // namespace fuzzing

// A property that must hold for every input; a broken one is a finding.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)
