#include "ReplaceableFile_p.h"

// The save's new file on Windows: created beside the old one, shared as the old one is, and
// renamed over it with POSIX semantics where the system has them.

#include "HeldFile_windows_p.h"

#include <QByteArray>

#include <cstring>
#include <io.h>
#include <iterator>
#include <utility>
#include <windows.h>

namespace host::sys {

using win::descriptorOf;
using win::handleOf;
using win::lastErrorText;
using win::wide;

namespace {

// Moves the open file `file` (at `from`) to `to`, in the same folder, in place of the file there.
// Windows 10 does so even while other processes hold that file open (shared for deleting, as
// every launcher holds it) only when asked for POSIX semantics; where the request is unknown
// (older systems, FAT, Wine) MoveFileExW does it, which such a holder makes fail.
bool renameOver(HANDLE file, const QString &from, const QString &to)
{
    const QString name = to.mid(nameStart(to));
    const qsizetype nameBytes = name.size() * qsizetype(sizeof(wchar_t));
    QByteArray buffer(qsizetype(sizeof(FILE_RENAME_INFO)) + nameBytes, 0);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    // Flags share their place with the older ReplaceIfExists, whichever the headers declare.
    const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    std::memcpy(buffer.data(), &flags, sizeof flags);
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(nameBytes);
    std::memcpy(info->FileName, name.utf16(), size_t(nameBytes));
    // FileRenameInfoEx, which the headers declare only for newer targets than this one.
    constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    return SetFileInformationByHandle(file, RenameInfoEx, info, DWORD(buffer.size()))
        || MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

} // namespace

Result<> createNewFile(HeldFile &held, const QString &name)
{
    held.newPath = held.folder + name;
    // Shared as the file it replaces is: renamed while open, and opened by others after.
    held.created = CreateFileW(wide(held.newPath), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held.created != INVALID_HANDLE_VALUE)
        return {};
    const DWORD code = GetLastError();
    return Failure{code == ERROR_FILE_EXISTS ? err::FileAlreadyExists : err::DeviceIO, lastErrorText(code)};
}

Result<qint64> writeNewFile(HeldFile &held, const char *data, qint64 length)
{
    DWORD n = 0;
    if (!WriteFile(held.created, data, DWORD(length), &n, nullptr))
        return saveFailure(GetLastError());
    return qint64(n);
}

Result<> copyToNewFile(HeldFile &held, qint64 from, qint64 to)
{
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (qint64 offset = from; offset < to;) {
        const qint64 got = win::readHandleAt(handleOf(held.fd), offset, buffer.data(),
                                             std::min<qint64>(buffer.size(), to - offset));
        if (got <= 0)
            return saveFailure(got < 0 ? GetLastError() : ERROR_HANDLE_EOF);
        OVERLAPPED at = {};
        at.Offset = DWORD(quint64(offset) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(offset) >> 32);
        DWORD n = 0;
        if (!WriteFile(held.created, buffer.constData(), DWORD(got), &n, &at) || n != DWORD(got))
            return saveFailure(GetLastError());
        offset += got;
    }
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = to;
    return doneOrSaveFailure(SetFileInformationByHandle(held.created, FileEndOfFileInfo, &end, sizeof end));
}

Result<> copyModeToNewFile(HeldFile &held)
{
    // The attributes of the file it replaces (archive, not indexed and the like); its times are
    // the new file's own.
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handleOf(held.fd), FileBasicInfo, &basic, sizeof basic))
        return saveFailure(GetLastError());
    FILE_BASIC_INFO attributes = {};
    attributes.FileAttributes = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    return doneOrSaveFailure(!attributes.FileAttributes
                             || SetFileInformationByHandle(held.created, FileBasicInfo, &attributes, sizeof attributes));
}

Result<> flushNewFile(HeldFile &held)
{
    return doneOrSaveFailure(FlushFileBuffers(held.created));
}

void discardNewFile(HeldFile &held)
{
    CloseHandle(std::exchange(held.created, INVALID_HANDLE_VALUE));
    DeleteFileW(wide(held.newPath));
}

Result<> renameNewFileOver(HeldFile &held)
{
    // The old file is closed first: a file that is open by name cannot be replaced everywhere.
    _close(std::exchange(held.fd, -1));
    if (!renameOver(held.created, held.newPath, held.path)) {
        const DWORD code = GetLastError();
        const HANDLE old = openForReplacing(held.path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        held.fd = old == INVALID_HANDLE_VALUE ? -1 : descriptorOf(old, 0);
        held.writable = held.fd >= 0;
        return saveFailure(code);
    }
    // The handle that renamed the file holds it for deleting, and a program that opens files
    // without sharing them for deleting (Qt's own QFile among them) could not open it while
    // the launcher runs: the file is held by a plain handle from now on, as when it was opened.
    HANDLE renamed = std::exchange(held.created, INVALID_HANDLE_VALUE);
    const HANDLE plain = openForReplacing(held.path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (plain != INVALID_HANDLE_VALUE) {
        CloseHandle(renamed);
        renamed = plain;
    }
    held.fd = descriptorOf(renamed, 0);
    return {};
}

Result<> flushRename(HeldFile &held)
{
    // There is no folder to flush; the file's own flush, through any handle, takes its new
    // name to the disk.
    if (held.fd < 0)
        return saveFailure(ERROR_INVALID_HANDLE);
    return doneOrSaveFailure(FlushFileBuffers(handleOf(held.fd)));
}

} // namespace host::sys
