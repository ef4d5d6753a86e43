#include "Platform.h"

#include "Arguments.h"
#include "ErrorNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <utility>
#include <io.h>
#include <windows.h>

namespace host {

namespace {

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

QString lastErrorText(DWORD code)
{
    return qt_error_string(int(code)).trimmed();
}

// Asking about a drive with no medium would otherwise make Windows put up its own "insert a
// disk" box; the failure is reported as "Drive Error!" instead.
class QuietDriveErrors {
public:
    QuietDriveErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &m_previous); }
    ~QuietDriveErrors() { SetThreadErrorMode(m_previous, nullptr); }

private:
    DWORD m_previous = 0;
};

} // namespace

QString Separator()
{
    return QStringLiteral("\\");
}

Qt::CaseSensitivity namesCase()
{
    return Qt::CaseInsensitive;
}

// Windows hands out names as UTF-16, which QString holds as they are; the bytes of a name are
// its UTF-8, and only a lone surrogate (which NTFS allows) has no exact bytes.
QString nameFromBytes(QByteArrayView bytes)
{
    // A leading byte order mark is part of the name, not a mark to drop; bytes cut short at the
    // end read as a replacement character, as any other invalid bytes do.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return utf8.decode(bytes);
}

QByteArray nameToBytes(const QString &name, bool *exact)
{
    if (exact)
        *exact = shownName(name) == name;
    return name.toUtf8();
}

bool currentDirectory(QString *path, QString *reason)
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    QString buffer(qsizetype(length), Qt::Uninitialized);
    const DWORD got = length == 0 ? 0
                                  : GetCurrentDirectoryW(length, reinterpret_cast<wchar_t *>(buffer.data()));
    if (got == 0 || got >= length) {
        *reason = QStringLiteral("The current directory cannot be used: %1").arg(lastErrorText(GetLastError()));
        return false;
    }
    buffer.truncate(qsizetype(got));
    *path = buffer;
    return true;
}

namespace {

// Why an open handle is no regular file; empty when it is one.
QString notRegular(HANDLE handle)
{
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
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

bool isMissing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace

QString notARegularFile(const QString &path)
{
    QuietDriveErrors quiet;
    // No access asked for: only what it is, and a directory opens as one too.
    const HANDLE handle = CreateFileW(wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return QString();
    const QString why = notRegular(handle);
    CloseHandle(handle);
    return why;
}

QString notARegularFile(int descriptor)
{
    const HANDLE handle = handleOf(descriptor);
    return handle == INVALID_HANDLE_VALUE ? QString() : notRegular(handle);
}

int openRegularFile(const QString &path, qint64 *size, QString *reason, bool *missing)
{
    QuietDriveErrors quiet;
    *missing = false;
    // A directory is told apart before it is opened, as it only opens with backup semantics.
    const DWORD attributes = GetFileAttributesW(wide(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *reason = QStringLiteral("it is a directory");
        return -1;
    }
    const HANDLE handle = CreateFileW(wide(path), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *missing = isMissing(code);
        *reason = lastErrorText(code);
        return -1;
    }
    *reason = notRegular(handle);
    LARGE_INTEGER length;
    if (reason->isEmpty() && !GetFileSizeEx(handle, &length))
        *reason = lastErrorText(GetLastError());
    if (!reason->isEmpty()) {
        CloseHandle(handle);
        return -1;
    }
    const int fd = descriptorOf(handle, _O_RDONLY);
    if (fd < 0) {
        *reason = QStringLiteral("too many files are open");
        return -1;
    }
    *size = qint64(length.QuadPart);
    return fd;
}

namespace {

qint64 readHandleAt(HANDLE handle, qint64 offset, char *data, qint64 size)
{
    OVERLAPPED at = {};
    at.Offset = DWORD(quint64(offset));
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(handle, data, DWORD(std::min<qint64>(size, 1 << 30)), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return qint64(got);
}

} // namespace

qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size)
{
    return readHandleAt(handleOf(descriptor), offset, data, size);
}

void closeFile(int descriptor)
{
    _close(descriptor);
}

// The ANSI code page is the system's 8-bit encoding. A character it lacks would be written as
// "?" or as a look-alike ("a" for "ā"), so only a text that decodes back to itself is ok.
QByteArray toRecordBytes(const QString &text, bool *ok)
{
    *ok = true;
    if (text.isEmpty())
        return QByteArray();
    const int length = WideCharToMultiByte(CP_ACP, 0, wide(text), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, 0, wide(text), int(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    *ok = length > 0 && fromRecordBytes(bytes) == text;
    return bytes;
}

QString fromRecordBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), length);
    return text;
}

// The logical drives, each with its volume label where the drive is ready. A drive that is not
// ready (an empty card reader, a drive letter whose target is gone) is listed all the same:
// choosing it is what reports the failure.
QList<Volume> mountedVolumes()
{
    QuietDriveErrors quiet;
    QList<Volume> volumes;
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        const QString root = QString(QLatin1Char(char('A' + letter))) + QStringLiteral(":\\");
        wchar_t label[MAX_PATH + 1] = {};
        if (!GetVolumeInformationW(wide(root), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                   nullptr, 0))
            label[0] = 0;
        volumes.append({root, QString::fromWCharArray(label)});
    }
    return volumes;
}

// As the system's drive list shows a drive: its letter in lower case, a colon, and the label in
// brackets where there is one. A volume reached through a folder shows as that folder.
QString volumeText(const Volume &volume)
{
    const QString &root = volume.root;
    const bool letter = root.size() == 3 && root.at(1) == QLatin1Char(':') && root.at(2) == QLatin1Char('\\');
    const QString name = letter ? root.left(2).toLower() : root;
    return volume.label.isEmpty() ? name : QStringLiteral("%1 [%2]").arg(name, volume.label);
}

namespace {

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

bool isDirectory(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION identity;
    return GetFileInformationByHandle(handle, &identity)
        && (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE openDirectory(const QString &path)
{
    return CreateFileW(wide(path), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

bool readDirectory(const QString &path, DirectoryEntries *entries, int *errorNumber, QString *reason,
                   ReadProgress *progress)
{
    QuietDriveErrors quiet;
    const auto fail = [&](DWORD code) {
        *errorNumber = errorNumberFor(code);
        *reason = lastErrorText(code);
        return false;
    };
    const HANDLE directory = openDirectory(path);
    if (directory == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    const bool directoryThere = isDirectory(directory);
    CloseHandle(directory);
    if (!directoryThere)
        return fail(ERROR_DIRECTORY);

    const QString pattern = (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))
                                 ? path
                                 : path + QLatin1Char('\\'))
        + QLatin1Char('*');
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(wide(pattern), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // The root of an empty drive has not even "." and "..".
        return GetLastError() == ERROR_FILE_NOT_FOUND ? true : fail(GetLastError());
    }
    do {
        if (progress && progress->cancelled.load(std::memory_order_relaxed)) {
            FindClose(search);
            return fail(ERROR_OPERATION_ABORTED);
        }
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Hidden and system entries are left out, as Explorer leaves them out by default.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? entries->directories : entries->files)
            .append(name);
        if (progress)
            progress->names.fetch_add(1, std::memory_order_relaxed);
    } while (FindNextFileW(search, &found));
    const DWORD readError = GetLastError();
    FindClose(search);
    if (readError != ERROR_NO_MORE_FILES)
        return fail(readError);
    return true;
}

namespace {

// The folders of PATH, as the system's own search reads them: ";" between them, quotes around
// any that hold a ";".
QStringList searchPath()
{
    QStringList folders;
    QString current;
    bool quoted = false;
    for (const QChar c : qEnvironmentVariable("PATH")) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted)
            folders.append(std::exchange(current, QString()));
        else
            current += c;
    }
    folders.append(current);
    folders.removeAll(QString());
    return folders;
}

QStringList executableExtensions()
{
    QStringList extensions =
        qEnvironmentVariable("PATHEXT").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (extensions.isEmpty())
        extensions = {QStringLiteral(".COM"), QStringLiteral(".EXE"), QStringLiteral(".BAT"),
                      QStringLiteral(".CMD")};
    return extensions;
}

// Only programs are started directly. A script (a .bat, .cmd or anything else that PATHEXT
// names) runs through its interpreter, which reads the ROM path again by rules of its own,
// where "&" or "%" in a file name would do more than name a file.
bool isProgram(const QString &file)
{
    return file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
        || file.endsWith(QLatin1String(".com"), Qt::CaseInsensitive);
}

struct Found {
    QString file;
    QString refusal; // why a file that was found is not started
};

Found findOnPath(const QString &program)
{
    const QStringList extensions = executableExtensions();
    const bool hasExtension = std::any_of(extensions.cbegin(), extensions.cend(), [&](const QString &e) {
        return program.endsWith(e, Qt::CaseInsensitive);
    });
    bool presentWithoutExtension = false;
    for (const QString &folder : searchPath()) {
        const QString base = QDir(folder).filePath(program);
        QStringList candidates;
        if (hasExtension)
            candidates.append(base);
        for (const QString &extension : extensions)
            candidates.append(base + extension);
        for (const QString &candidate : candidates) {
            if (!QFileInfo(candidate).isFile())
                continue;
            const QString native = QDir::toNativeSeparators(candidate);
            if (!isProgram(candidate))
                return {QString(), QStringLiteral("%1 is a script, not a program; scripts are not "
                                                  "started, so that no interpreter re-reads the "
                                                  "ROM path").arg(native)};
            return {native, QString()};
        }
        presentWithoutExtension = presentWithoutExtension || QFileInfo(base).isFile();
    }
    if (presentWithoutExtension)
        return {QString(), QStringLiteral("it is on PATH but cannot be executed: it has none of "
                                          "the executable extensions of PATHEXT")};
    return {QString(), QStringLiteral("it was not found on PATH")};
}

WORD showCommandFor(int windowStyle)
{
    switch (windowStyle) {
    case 0: return SW_HIDE;
    case 2: return SW_SHOWMINIMIZED;
    case 3: return SW_SHOWMAXIMIZED;
    case 4: return SW_SHOWNOACTIVATE;
    case 6: return SW_SHOWMINNOACTIVE;
    default: return SW_SHOWNORMAL;
    }
}

} // namespace

bool startDetached(const QString &program, const QStringList &arguments, int windowStyle,
                   QString *error)
{
    const Found found = findOnPath(program);
    if (found.file.isEmpty()) {
        *error = found.refusal;
        return false;
    }
    // The program divides this line by the C runtime's rules; JoinArguments writes it so that
    // blanks, quotes and trailing backslashes in an argument arrive as they were.
    QString commandLine = JoinArguments(QStringList{found.file} + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommandFor(windowStyle);
    PROCESS_INFORMATION process = {};
    // The emulator is a window of its own: it gets no console and none of our handles.
    if (!CreateProcessW(wide(found.file), reinterpret_cast<wchar_t *>(commandLine.data()), nullptr,
                        nullptr, FALSE, DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup, &process)) {
        *error = lastErrorText(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Files replaced whole.

namespace {

// Counts one change to the disk; false, with the reason in `why`, when a test has it fail.
bool mayChange(QString *why)
{
    if (const int failure = ScopedDiskFault::failureOfNextChange()) {
        *why = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    return true;
}

// What a save in progress is written to, beside the file it replaces, recognisable so that
// the next writer can remove what a crash left.
QString newFilePrefix(const QString &name)
{
    return QLatin1Char('.') + name.left(200) + QLatin1Char('.');
}
const QString NewFileSuffix = QStringLiteral(".new");

void splitPath(const QString &path, QString *folder, QString *name)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    *folder = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
    *name = path.mid(slash + 1);
}

// Files that a save interrupted by a crash left beside `path`. Only the holder of the writer
// lock calls this, so no save is in progress.
void removeLeftovers(const QString &path)
{
    QString folder, name;
    splitPath(path, &folder, &name);
    const QString prefix = newFilePrefix(name);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide(folder + prefix + QLatin1Char('*') + NewFileSuffix), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const QString entry = QString::fromWCharArray(found.cFileName);
        if (entry.startsWith(prefix, Qt::CaseInsensitive) && entry.endsWith(NewFileSuffix, Qt::CaseInsensitive)
            && entry.size() == prefix.size() + 8 + NewFileSuffix.size()
            && !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            DeleteFileW(wide(folder + entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

HANDLE openForReplacing(const QString &path, DWORD access, DWORD disposition)
{
    // Shared for deleting, so that a save can put a new file in its place.
    return CreateFileW(wide(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The handle a file is read through: its own while it has one, else one opened for the moment
// by its name.
class ReadingHandle {
public:
    ReadingHandle(int descriptor, const QByteArray &name)
        : m_owned(descriptor < 0),
          m_handle(m_owned ? openForReplacing(QString::fromUtf8(name), GENERIC_READ, OPEN_EXISTING)
                           : handleOf(descriptor))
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

// Moves the open file `file` (at `from`) to `to`, in the same folder, in place of the file there.
// Windows 10 does so even while other processes hold that file open (shared for deleting, as
// every launcher holds it) only when asked for POSIX semantics; where the request is unknown
// (older systems, FAT, Wine) MoveFileExW does it, which such a holder makes fail.
bool renameOver(HANDLE file, const QString &from, const QString &to)
{
    QString folder, name;
    splitPath(to, &folder, &name);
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

std::unique_ptr<ReplaceableFile> ReplaceableFile::open(const QString &path, int *errorNumber, QString *reason)
{
    QuietDriveErrors quiet;
    const auto openHeld = [&]() -> std::unique_ptr<ReplaceableFile> {
        std::unique_ptr<ReplaceableFile> file(new ReplaceableFile);
        HANDLE handle = openForReplacing(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD writeError = GetLastError();
            // A file that can be read but not written (read-only, on a medium that is, or held
            // for writing by a program that shares it only for reading) is still read.
            if (writeError == ERROR_ACCESS_DENIED || writeError == ERROR_WRITE_PROTECT
                || writeError == ERROR_SHARING_VIOLATION)
                handle = openForReplacing(path, GENERIC_READ, OPEN_EXISTING);
            if (handle == INVALID_HANDLE_VALUE) {
                *errorNumber = errorNumberFor(writeError);
                *reason = lastErrorText(writeError);
                return nullptr;
            }
            file->m_refusal = Refusal::ReadOnly;
            file->m_refusalReason = lastErrorText(writeError);
        }
        file->m_regular = notRegular(handle).isEmpty();
        const QString resolved = file->m_regular ? finalPath(handle) : QString();
        file->m_fd = descriptorOf(handle, 0);
        if (file->m_fd < 0) {
            *errorNumber = err::TooManyFiles;
            *reason = QStringLiteral("too many files are open");
            return nullptr;
        }
        if (!file->m_regular)
            return file; // it holds no records, so it is never replaced

        const QString target = resolved.isEmpty() ? QFileInfo(path).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'))
                                                  : resolved;
        file->m_name = target.toUtf8();
        QString folder, name;
        splitPath(target, &folder, &name);
        const HANDLE folderHandle = CreateFileW(wide(folder), FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION identity;
        if (folderHandle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(folderHandle, &identity)) {
            const DWORD code = GetLastError();
            if (folderHandle != INVALID_HANDLE_VALUE)
                CloseHandle(folderHandle);
            if (file->m_refusal == Refusal::None) {
                file->m_refusal = Refusal::ReadOnly;
                file->m_refusalReason = QStringLiteral("its folder cannot be read: %1").arg(lastErrorText(code));
            }
            return file;
        }
        file->m_dirFd = descriptorOf(folderHandle, 0);
        if (file->m_refusal != Refusal::None)
            return file;
        // The new file is made in the folder, so the folder must take it.
        const HANDLE adding = CreateFileW(wide(folder), FILE_ADD_FILE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (adding == INVALID_HANDLE_VALUE) {
            file->m_refusal = Refusal::ReadOnly;
            file->m_refusalReason = QStringLiteral("its folder cannot be written to: %1").arg(lastErrorText(GetLastError()));
            return file;
        }
        CloseHandle(adding);
        // The writer lock is a mutex named after the folder's identity on its volume: the system
        // releases it when the process ends, however it ends, and a folder reached by two paths
        // is one folder. It reaches the processes of this login session, not other machines
        // sharing the folder over a network.
        const QString lockName = QStringLiteral("Local\\palvane-writer-%1-%2-%3")
                                     .arg(identity.dwVolumeSerialNumber, 8, 16, QLatin1Char('0'))
                                     .arg(identity.nFileIndexHigh, 8, 16, QLatin1Char('0'))
                                     .arg(identity.nFileIndexLow, 8, 16, QLatin1Char('0'));
        const HANDLE lock = CreateMutexW(nullptr, FALSE, wide(lockName));
        if (!lock)
            return file; // no lock to be had: this run writes unguarded, as before
        const DWORD waited = WaitForSingleObject(lock, 0);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            CloseHandle(lock);
            file->m_refusal = Refusal::InUse;
            file->m_refusalReason = QStringLiteral("another process holds it for writing");
            return file;
        }
        file->m_lock = lock;
        removeLeftovers(target);
        return file;
    };
    std::unique_ptr<ReplaceableFile> file = openHeld();
    // A file this process will not replace is read by name and not held open: where the system
    // cannot rename over a file that another process holds open (before POSIX semantics, FAT,
    // Wine), an open handle here would make every save of the launcher that writes fail.
    if (file && file->m_regular && file->m_refusal != Refusal::None && file->m_fd >= 0) {
        _close(file->m_fd);
        file->m_fd = -1;
    }
    return file;
}

ReplaceableFile::~ReplaceableFile()
{
    if (m_fd >= 0)
        _close(m_fd);
    if (m_dirFd >= 0)
        _close(m_dirFd);
    if (m_lock) {
        ReleaseMutex(m_lock);
        CloseHandle(m_lock);
    }
}

bool ReplaceableFile::sameFileAs(const ReplaceableFile &other) const
{
    BY_HANDLE_FILE_INFORMATION mine, theirs;
    const ReadingHandle me(m_fd, m_name);
    const ReadingHandle them(other.m_fd, other.m_name);
    return GetFileInformationByHandle(me.get(), &mine) && GetFileInformationByHandle(them.get(), &theirs)
        && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber
        && mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
}

qint64 ReplaceableFile::size() const
{
    LARGE_INTEGER length;
    if (!m_regular)
        return 0;
    const ReadingHandle handle(m_fd, m_name);
    return GetFileSizeEx(handle.get(), &length) ? qint64(length.QuadPart) : 0;
}

QByteArray ReplaceableFile::read(qint64 offset, qint64 length) const
{
    QByteArray bytes;
    if (!m_regular || offset < 0 || length <= 0)
        return bytes;
    bytes.resize(length);
    const ReadingHandle handle(m_fd, m_name);
    qint64 done = 0;
    while (done < length) {
        const qint64 n = readHandleAt(handle.get(), offset + done, bytes.data() + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

bool ReplaceableFile::replace(qint64 size, const std::function<void(qint64, QByteArray &)> &fill,
                              bool *replaced, QString *error)
{
    *replaced = false;
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    const HANDLE current = m_fd < 0 ? INVALID_HANDLE_VALUE : handleOf(m_fd);
    if (!m_regular || m_dirFd < 0
        || !GetFileInformationByHandleEx(current, FileStandardInfo, &standard, sizeof standard)
        || !GetFileInformationByHandleEx(current, FileBasicInfo, &basic, sizeof basic)) {
        *error = QStringLiteral("it cannot be replaced");
        return false;
    }
    if (standard.DeletePending) {
        *error = QStringLiteral("the file has been deleted since it was opened");
        return false;
    }

    const QString target = QString::fromUtf8(m_name);
    QString folder, name;
    splitPath(target, &folder, &name);
    QString newPath;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; created == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        newPath = folder + newFilePrefix(name)
            + QString::number(QRandomGenerator::global()->generate() | 0x80000000u, 16) + NewFileSuffix;
        if (!mayChange(error))
            return false;
        // Shared as the file it replaces is: renamed while open, and opened by others after.
        created = CreateFileW(wide(newPath), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            *error = lastErrorText(GetLastError());
            return false;
        }
    }
    if (created == INVALID_HANDLE_VALUE) {
        *error = lastErrorText(ERROR_FILE_EXISTS);
        return false;
    }
    const auto fail = [&](const QString &why) {
        CloseHandle(created);
        DeleteFileW(wide(newPath));
        *error = why;
        return false;
    };

    constexpr qint64 PieceSize = 64 * 1024;
    QByteArray piece;
    for (qint64 offset = 0; offset < size; offset += piece.size()) {
        piece.resize(std::min(PieceSize, size - offset));
        fill(offset, piece);
        for (qint64 written = 0; written < piece.size();) {
            if (!mayChange(error))
                return fail(*error);
            DWORD n = 0;
            if (!WriteFile(created, piece.constData() + written, DWORD(piece.size() - written), &n, nullptr))
                return fail(lastErrorText(GetLastError()));
            written += qint64(n);
        }
    }
    // The attributes of the file it replaces (archive, not indexed and the like); its times are
    // the new file's own.
    FILE_BASIC_INFO attributes = {};
    attributes.FileAttributes = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (!mayChange(error))
        return fail(*error);
    if (attributes.FileAttributes
        && !SetFileInformationByHandle(created, FileBasicInfo, &attributes, sizeof attributes))
        return fail(lastErrorText(GetLastError()));
    if (!mayChange(error))
        return fail(*error);
    if (!FlushFileBuffers(created))
        return fail(lastErrorText(GetLastError()));
    if (!mayChange(error))
        return fail(*error);
    // The old file is closed first: a file that is open by name cannot be replaced everywhere.
    _close(m_fd);
    m_fd = -1;
    if (!renameOver(created, newPath, target)) {
        const DWORD code = GetLastError();
        const HANDLE old = openForReplacing(target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        m_fd = old == INVALID_HANDLE_VALUE ? -1 : descriptorOf(old, 0);
        if (m_fd < 0)
            m_regular = false; // gone meanwhile: nothing left to read or replace
        return fail(lastErrorText(code));
    }
    *replaced = true;
    // The rename is done; this makes it survive a power cut.
    bool durable = mayChange(error);
    if (durable && !FlushFileBuffers(created)) {
        *error = lastErrorText(GetLastError());
        durable = false;
    }
    // The handle that renamed the file holds it for deleting, and a program that opens files
    // without sharing them for deleting (Qt's own QFile among them) could not open it while
    // the launcher runs: the file is held by a plain handle from now on, as when it was opened.
    const HANDLE plain = openForReplacing(target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (plain != INVALID_HANDLE_VALUE) {
        CloseHandle(created);
        created = plain;
    }
    m_fd = descriptorOf(created, 0);
    if (m_fd < 0)
        m_regular = false;
    return durable;
}

} // namespace host
