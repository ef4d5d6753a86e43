/*
 * Turns a Windows error code into the system's words and into one of four run-time error numbers,
 * the same four the POSIX mapping uses.
 */
#include "Windows_p.h"

#include "ErrorNumbers.h"

namespace host::win {

QString lastErrorText(DWORD code)
{
    // trimmed() drops the whitespace around the system's text, so the words can follow "Cannot
    // ...: " on one line.
    return qt_error_string(int(code)).trimmed();
}

int errorNumberFor(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return err::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return err::PermissionDenied;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
        return err::DeviceIO;
    default: // ERROR_NOT_READY, a removed medium, an unreachable network share
        return err::DeviceUnavailable;
    }
}

} // namespace host::win
