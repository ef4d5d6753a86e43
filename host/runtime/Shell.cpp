/*
 * Starts a program detached, choosing its window style and turning a failed start into a
 * RuntimeError.
 */
#include "Shell.h"
#include <host/os/Names.h>

#include <host/os/Programs.h>
#include "RuntimeError.h"

namespace host {

void Shell(const QString &program, const QStringList &arguments, int windowStyle)
{
    // Any style but vbMaximizedFocus starts the window normally.
    const WindowStyle style = windowStyle == vbMaximizedFocus ? WindowStyle::MaximizedWithFocus : WindowStyle::Normal;
    if (const Result<> started = startDetached(program, arguments, style); !started)
        throw RuntimeError(started.failure().number,
                           QStringLiteral("Cannot start \"%1\": %2").arg(isolated(program), started.failure().reason));
}

} // namespace host
