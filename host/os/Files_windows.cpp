/*
 * Opens and examines Windows files for reading and reads them at an offset. A path is first tested
 * for being a directory, then opened shared for every mode and checked for its file type and size.
 * Only then is it wrapped in a C runtime descriptor that owns the handle, so readAt and closeFile
 * work from the descriptor alone.
 */
#include "Files_p.h"

// Regular files on Windows, opened through the path form that keeps a name as it is
// (SystemPath_windows.cpp), and handed out as C runtime descriptors.

#include "ErrorNumbers.h"
#include "Windows_p.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace host {

using win::descriptorOf;
using win::handleOf;
using win::lastErrorText;
using win::notRegular;
using win::QuietDriveErrors;
using win::systemPath;
using win::wide;

Result<QString> currentDirectory()
{
    // Asked with no buffer, the call gives the length including the terminating NUL, and the
    // second call gives the characters copied without it. For C:\work that is 8, then 7, and the
    // buffer is truncated to 7. A second count at or past the first means the directory changed in
    // between, and the call fails.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    QString buffer(qsizetype(length), Qt::Uninitialized);
    const DWORD got = length == 0 ? 0
                                  : GetCurrentDirectoryW(length, reinterpret_cast<wchar_t *>(buffer.data()));
    if (got == 0 || got >= length)
        return Failure{err::PathNotFound, QStringLiteral("The current directory cannot be used: %1")
                                              .arg(lastErrorText(GetLastError()))};
    buffer.truncate(qsizetype(got));
    return buffer;
}

namespace win {

QString notRegular(HANDLE handle)
{
    // Only disk files are examined further; any other type falls to the last reason.
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return QStringLiteral("it is a directory");
        return QString();
    }
    case FILE_TYPE_PIPE:
        return QStringLiteral("it is a named pipe, not a regular file");
    case FILE_TYPE_CHAR:
        return QStringLiteral("it is a device, not a regular file");
    default:
        return QStringLiteral("it is not a regular file");
    }
}

HANDLE handleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// A descriptor over `handle`, which it then owns; -1 (and the handle closed) when none is left.
int descriptorOf(HANDLE handle, int flags)
{
    // Binary mode keeps the runtime from translating line ends.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

} // namespace win

namespace {

bool isMissing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Failure cannotRead(const QString &why)
{
    return {err::PathFileAccess, why};
}

} // namespace

Result<> sys::requireRegularOrNothing(const QString &path)
{
    QuietDriveErrors quiet;
    // No access asked for: only what it is, and a directory opens as one too.
    const HANDLE handle = CreateFileW(wide(systemPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Any open failure counts as nothing there, whatever its code.
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const QString why = notRegular(handle);
    CloseHandle(handle);
    if (!why.isEmpty())
        return cannotRead(why);
    return {};
}

Result<ReadableFile> sys::openRegularFile(const QString &path)
{
    QuietDriveErrors quiet;
    const QString target = systemPath(path);
    // A directory is told apart before it is opened, as it only opens with backup semantics.
    const DWORD attributes = GetFileAttributesW(wide(target));
    // Attributes that cannot be read fall through to CreateFileW, whose error is then reported.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return cannotRead(QStringLiteral("it is a directory"));
    const HANDLE handle = CreateFileW(wide(target), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return Failure{isMissing(code) ? err::FileNotFound : err::PathFileAccess, lastErrorText(code)};
    }
    QString why = notRegular(handle);
    LARGE_INTEGER length;
    // The size is asked only of a regular file; if that fails, the system's text becomes the
    // reason.
    if (why.isEmpty() && !GetFileSizeEx(handle, &length))
        why = lastErrorText(GetLastError());
    if (!why.isEmpty()) {
        CloseHandle(handle);
        return cannotRead(why);
    }
    // The descriptor now owns the handle; on failure descriptorOf has already closed it.
    const int fd = descriptorOf(handle, _O_RDONLY);
    if (fd < 0)
        return cannotRead(QStringLiteral("too many files are open"));
    return ReadableFile{fd, qint64(length.QuadPart)};
}

namespace win {

qint64 readHandleAt(HANDLE handle, qint64 offset, char *data, qint64 size)
{
    OVERLAPPED at = {};
    // The offset splits into halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = DWORD(quint64(offset));
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD got = 0;
    // A request is capped at 1 GiB to fit a DWORD, so a larger one returns fewer bytes; a read at
    // or past the end gives 0.
    if (!ReadFile(handle, data, DWORD(std::min<qint64>(size, 1 << 30)), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return qint64(got);
}

} // namespace win

qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size)
{
    return win::readHandleAt(handleOf(descriptor), offset, data, size);
}

void closeFile(int descriptor)
{
    // Closing the descriptor also closes the handle it owns.
    _close(descriptor);
}

} // namespace host
