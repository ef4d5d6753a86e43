#pragma once

// Starting another program, the emulator, as the user's own.

#include "Result.h"

#include <QString>
#include <QStringList>

namespace host {

// How the started program's window is to open, where the system lets the starter ask.
enum class WindowStyle { Normal, MaximizedWithFocus };

// Starts `program` (a name found on PATH) detached from this process, with `arguments`
// passed as they are: no shell sees them. Fails with err::FileNotFound.
Result<> startDetached(const QString &program, const QStringList &arguments, WindowStyle style);

namespace sys {
// Each system's own, given no NUL.
Result<> startDetached(const QString &program, const QStringList &arguments, WindowStyle style);
} // namespace sys

} // namespace host
