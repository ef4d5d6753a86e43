#include "Shell.h"

#include <host/os/Platform.h>
#include "RuntimeError.h"

namespace host {

void Shell(const QString &program, const QStringList &arguments, int windowStyle)
{
    QString reason;
    if (!startDetached(program, arguments, windowStyle, &reason))
        throw RuntimeError(err::FileNotFound,
                           QStringLiteral("Cannot start \"%1\": %2").arg(program, reason));
}

} // namespace host
