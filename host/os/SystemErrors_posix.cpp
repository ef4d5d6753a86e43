/*
 * Turns an errno into the system's words and into one of four run-time error numbers.
 */
#include "Posix_p.h"

#include "ErrorNumbers.h"

#include <cerrno>
#include <cstring>

namespace host::posix {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int errorNumberFor(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return err::PathNotFound;
    if (error == EACCES || error == EPERM)
        return err::PermissionDenied;
    // Anything else, EROFS or ENOSPC too, is DeviceUnavailable.
    return error == EIO ? err::DeviceIO : err::DeviceUnavailable;
}

} // namespace host::posix
