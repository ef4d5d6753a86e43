/*
 * Checks the program name and its arguments for NUL, then hands them to the system's own start.
 */
#include "Programs.h"

#include "ErrorNumbers.h"
#include "Names.h"

namespace host {

Result<> startDetached(const QString &program, const QStringList &arguments, WindowStyle style)
{
    if (const auto refused = refuseNul(QStringList{program} + arguments, err::FileNotFound))
        return *refused;
    // Each system's version may take it that no NUL is left.
    return sys::startDetached(program, arguments, style);
}

} // namespace host
