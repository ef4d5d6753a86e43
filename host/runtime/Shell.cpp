#include "Shell.h"
#include "Text.h"

#include <host/os/Platform.h>
#include "RuntimeError.h"

namespace host {

void Shell(const QString &program, const QStringList &arguments, int windowStyle)
{
    if (const Result<> started = startDetached(program, arguments, windowStyle); !started)
        throw RuntimeError(started.failure().number,
                           QStringLiteral("Cannot start \"%1\": %2").arg(isolated(program), started.failure().reason));
}

} // namespace host
