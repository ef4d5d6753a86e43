#include "ReplaceableFile_p.h"

// The save's primitives on Windows: the file is held by a handle shared for deleting, so that a
// save can put a new file in its place; the writer lock is a named mutex, as a folder takes no
// lock of its own; the rename asks for POSIX semantics where the system has them.

#include "ErrorNumbers.h"
#include "Files.h"
#include "Names.h"
#include "HeldFile_windows_p.h"
#include "Windows_p.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <io.h>
#include <iterator>
#include <utility>

namespace host::sys {

using win::descriptorOf;
using win::handleOf;
using win::lastErrorText;
using win::wide;

namespace {

// The read-only mark is honoured whenever it is set, at the start as at each save, even where
// this process could write through it (an administrator under some systems, root under Wine).
bool markedReadOnly(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

QString markedReadOnlyReason()
{
    return QStringLiteral("it is marked read-only");
}

HANDLE openFolderFor(const QString &folder, DWORD access)
{
    return CreateFileW(wide(folder), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The handle a file is read through: its own while it has one, else one opened for the moment
// by its name.
class ReadingHandle {
public:
    explicit ReadingHandle(const HeldFile &held)
        : m_owned(held.fd < 0),
          m_handle(m_owned ? openForReplacing(held.path, GENERIC_READ, OPEN_EXISTING) : handleOf(held.fd))
    {
    }
    ~ReadingHandle()
    {
        if (m_owned && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    ReadingHandle(const ReadingHandle &) = delete;
    ReadingHandle &operator=(const ReadingHandle &) = delete;
    HANDLE get() const { return m_handle; }

private:
    bool m_owned;
    HANDLE m_handle;
};

// The path the system resolved `handle` to, links followed, without the "\\?\" it adds.
QString finalPath(HANDLE handle)
{
    wchar_t buffer[32768];
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer, DWORD(std::size(buffer)),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= std::size(buffer))
        return QString();
    QString path = QString::fromWCharArray(buffer, int(length));
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\")))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(QLatin1String("\\\\?\\")))
        path = path.mid(4);
    return path;
}

} // namespace

HeldFile *newHeldFile()
{
    return new HeldFile;
}

Result<OpenedFile> openFile(HeldFile &held, const QString &path)
{
    win::QuietDriveErrors quiet;
    OpenedFile opened;
    HANDLE handle = openForReplacing(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    held.writable = handle != INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD writeError = GetLastError();
        // A file that can be read but not written (read-only, on a medium that is, or held for
        // writing by a program that shares it only for reading) is still read. Another
        // program's hold is often brief: whether a save can be made is asked again at the save.
        if (writeError == ERROR_ACCESS_DENIED || writeError == ERROR_WRITE_PROTECT
            || writeError == ERROR_SHARING_VIOLATION)
            handle = openForReplacing(path, GENERIC_READ, OPEN_EXISTING);
        if (handle == INVALID_HANDLE_VALUE)
            return Failure{win::errorNumberFor(writeError), lastErrorText(writeError)};
        if (writeError != ERROR_SHARING_VIOLATION)
            opened.readOnly = lastErrorText(writeError);
    }
    opened.regular = win::notRegular(handle).isEmpty();
    held.path = opened.regular ? finalPath(handle) : QString();
    held.fd = descriptorOf(handle, 0);
    if (held.fd < 0)
        return Failure{err::TooManyFiles, QStringLiteral("too many files are open")};
    if (held.path.isEmpty())
        held.path = QFileInfo(path).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (opened.readOnly.isEmpty() && markedReadOnly(held.path))
        opened.readOnly = markedReadOnlyReason();
    return opened;
}

Result<> openFolder(HeldFile &held)
{
    win::QuietDriveErrors quiet;
    const qsizetype start = nameStart(held.path);
    held.folder = start == 0 ? QStringLiteral(".") : held.path.left(start);
    held.folderHandle = openFolderFor(held.folder, FILE_READ_ATTRIBUTES);
    if (held.folderHandle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(held.folderHandle, &held.folderIdentity))
        return {};
    const DWORD code = GetLastError();
    if (held.folderHandle != INVALID_HANDLE_VALUE)
        CloseHandle(std::exchange(held.folderHandle, INVALID_HANDLE_VALUE));
    return Failure{win::errorNumberFor(code), lastErrorText(code)};
}

namespace {

// Whether this process may add a file to the folder.
Result<> checkFolderWritable(const HeldFile &held)
{
    const HANDLE adding = openFolderFor(held.folder, FILE_ADD_FILE);
    if (adding == INVALID_HANDLE_VALUE)
        return Failure{win::errorNumberFor(GetLastError()), lastErrorText(GetLastError())};
    CloseHandle(adding);
    return {};
}

} // namespace

Lock lockFolder(HeldFile &held)
{
    // A mutex named after the folder's identity on its volume, so that a folder reached by two
    // paths is one folder. It reaches the processes of this login session, not other machines
    // sharing the folder over a network.
    const BY_HANDLE_FILE_INFORMATION &identity = held.folderIdentity;
    const QString lockName = QStringLiteral("Local\\palvane-writer-%1-%2-%3")
                                 .arg(identity.dwVolumeSerialNumber, 8, 16, QLatin1Char('0'))
                                 .arg(identity.nFileIndexHigh, 8, 16, QLatin1Char('0'))
                                 .arg(identity.nFileIndexLow, 8, 16, QLatin1Char('0'));
    // The lock is the named object itself: the process that makes it holds the folder until its
    // handle is closed, which the system does when the process ends. A mutex's ownership would
    // belong to the thread that took it: the file is opened on one of the storage threads, and
    // the file's later saves may run on another, or the thread end before the file closes.
    const HANDLE lock = CreateMutexW(nullptr, FALSE, wide(lockName));
    if (!lock)
        return Lock::Unavailable;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(lock);
        return Lock::HeldElsewhere;
    }
    held.lock = lock;
    return Lock::Taken;
}

QString heldName(const HeldFile &held)
{
    return held.path.mid(nameStart(held.path));
}

QString cutName(const QString &name, qsizetype length)
{
    return name.left(length); // a name's limit is in UTF-16 units
}

void removeLeftover(const HeldFile &held, const QString &name)
{
    const QString path = held.folder + name;
    const DWORD attributes = GetFileAttributesW(wide(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        DeleteFileW(wide(path));
}

void letGo(HeldFile &held)
{
    // Where the system cannot rename over a file that another process holds open (before POSIX
    // semantics, FAT, Wine), an open handle here would make every save of the launcher that
    // writes fail: a file this process will not replace is read by name instead.
    if (held.fd >= 0)
        _close(std::exchange(held.fd, -1));
}

bool holdsFile(const HeldFile &held)
{
    return held.fd >= 0;
}

bool sameFile(const HeldFile &one, const HeldFile &other)
{
    BY_HANDLE_FILE_INFORMATION mine, theirs;
    const ReadingHandle me(one);
    const ReadingHandle them(other);
    return GetFileInformationByHandle(me.get(), &mine) && GetFileInformationByHandle(them.get(), &theirs)
        && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber
        && mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
}

qint64 fileSize(const HeldFile &held)
{
    LARGE_INTEGER length;
    const ReadingHandle handle(held);
    return GetFileSizeEx(handle.get(), &length) ? qint64(length.QuadPart) : 0;
}

qint64 readAt(const HeldFile &held, qint64 offset, char *data, qint64 length)
{
    const ReadingHandle handle(held);
    return win::readHandleAt(handle.get(), offset, data, length);
}

Result<bool> isDeleted(const HeldFile &held)
{
    FILE_STANDARD_INFO standard;
    const HANDLE current = held.fd < 0 ? INVALID_HANDLE_VALUE : handleOf(held.fd);
    if (!GetFileInformationByHandleEx(current, FileStandardInfo, &standard, sizeof standard))
        return saveFailure(GetLastError());
    return bool(standard.DeletePending);
}

Result<> checkWritable(HeldFile &held)
{
    if (markedReadOnly(held.path))
        return Failure{err::PermissionDenied, markedReadOnlyReason()};
    if (held.writable)
        return {};
    const HANDLE handle = openForReplacing(held.path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION)
            return Failure{err::DeviceIO, QStringLiteral("another program holds it open and does not let it be "
                                                         "written now")};
        return saveFailure(code);
    }
    const int fd = descriptorOf(handle, 0);
    if (fd < 0)
        return saveFailure(ERROR_TOO_MANY_OPEN_FILES);
    if (held.fd >= 0)
        _close(held.fd);
    held.fd = fd;
    held.writable = true;
    return {};
}

Result<bool> mustWriteInPlace(const HeldFile &held)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(held.fd), &info))
        return saveFailure(GetLastError());
    return info.nNumberOfLinks > 1 || !checkFolderWritable(held);
}

Result<qint64> writeInPlace(HeldFile &held, qint64 offset, const char *data, qint64 length)
{
    OVERLAPPED at = {};
    at.Offset = DWORD(quint64(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD n = 0;
    if (!WriteFile(handleOf(held.fd), data, DWORD(std::min<qint64>(length, 1 << 30)), &n, &at))
        return saveFailure(GetLastError());
    return qint64(n);
}

Result<> flushInPlace(HeldFile &held)
{
    return doneOrSaveFailure(FlushFileBuffers(handleOf(held.fd)));
}

void ReleaseHeldFile::operator()(HeldFile *held) const
{
    if (held->fd >= 0)
        _close(held->fd);
    if (held->folderHandle != INVALID_HANDLE_VALUE)
        CloseHandle(held->folderHandle);
    if (held->lock)
        CloseHandle(held->lock);
    delete held;
}

} // namespace host::sys
