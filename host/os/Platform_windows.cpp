#include "Platform.h"

// Windows: names in UTF-16, record texts in the ANSI code page, the logical drives, directories
// read with FindFirstFileEx, programs found where Windows itself looks for them, with the
// extensions of PATHEXT; paths handed to the system in the form that keeps them as they are
// (SystemPath_windows.cpp). The save's primitives are in ReplaceableFile_windows.cpp.

#include "Arguments.h"
#include "ErrorNumbers.h"
#include "Nul_p.h"
#include "Windows_p.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <utility>
#include <io.h>
#include <windows.h>

namespace host {

using win::descriptorOf;
using win::errorNumberFor;
using win::handleOf;
using win::lastErrorText;
using win::notRegular;
using win::QuietDriveErrors;
using win::systemPath;
using win::wide;

namespace win {

QString lastErrorText(DWORD code)
{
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

} // namespace win

QString separator()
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

Result<QString> currentDirectory()
{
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

Result<> requireRegularOrNothing(const QString &path)
{
    if (holdsNul(path))
        return Failure{err::PathFileAccess, nulReason()};
    QuietDriveErrors quiet;
    // No access asked for: only what it is, and a directory opens as one too.
    const HANDLE handle = CreateFileW(wide(systemPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const QString why = notRegular(handle);
    CloseHandle(handle);
    if (!why.isEmpty())
        return cannotRead(why);
    return {};
}

Result<ReadableFile> openRegularFile(const QString &path)
{
    if (holdsNul(path))
        return Failure{err::PathFileAccess, nulReason()};
    QuietDriveErrors quiet;
    const QString target = systemPath(path);
    // A directory is told apart before it is opened, as it only opens with backup semantics.
    const DWORD attributes = GetFileAttributesW(wide(target));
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
    if (why.isEmpty() && !GetFileSizeEx(handle, &length))
        why = lastErrorText(GetLastError());
    if (!why.isEmpty()) {
        CloseHandle(handle);
        return cannotRead(why);
    }
    const int fd = descriptorOf(handle, _O_RDONLY);
    if (fd < 0)
        return cannotRead(QStringLiteral("too many files are open"));
    return ReadableFile{fd, qint64(length.QuadPart)};
}

namespace win {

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

} // namespace win

qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size)
{
    return win::readHandleAt(handleOf(descriptor), offset, data, size);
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

Failure readFailure(DWORD code)
{
    return {errorNumberFor(code), lastErrorText(code)};
}

bool isDirectory(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION identity;
    return GetFileInformationByHandle(handle, &identity)
        && (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE openDirectory(const QString &path)
{
    return CreateFileW(wide(systemPath(path)), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

Result<> checkDirectory(const QString &path)
{
    if (holdsNul(path))
        return Failure{err::PathNotFound, nulReason()};
    QuietDriveErrors quiet;
    const HANDLE directory = openDirectory(path);
    if (directory == INVALID_HANDLE_VALUE)
        return readFailure(GetLastError());
    const bool directoryThere = isDirectory(directory);
    CloseHandle(directory);
    if (!directoryThere)
        return readFailure(ERROR_DIRECTORY);
    return {};
}

Result<DirectoryEntries> readDirectory(const QString &path, ReadProgress *progress)
{
    QuietDriveErrors quiet;
    if (Result<> there = checkDirectory(path); !there)
        return there.failure();
    DirectoryEntries entries;

    const QString folder = systemPath(path);
    const QString pattern = (folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\'))
        + QLatin1Char('*');
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(wide(pattern), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // The root of an empty drive has not even "." and "..".
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return entries;
        return readFailure(GetLastError());
    }
    do {
        if (progress && progress->cancelled.load(std::memory_order_relaxed)) {
            FindClose(search);
            return readFailure(ERROR_OPERATION_ABORTED);
        }
        const QStringView name(reinterpret_cast<const char16_t *>(found.cFileName));
        if (name == u"." || name == u"..")
            continue;
        // Hidden and system entries are left out, as Explorer leaves them out by default.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            entries.directories.append(name.toString());
        else
            entries.files.append(name);
        if (progress)
            progress->names.fetch_add(1, std::memory_order_relaxed);
    } while (FindNextFileW(search, &found));
    const DWORD readError = GetLastError();
    FindClose(search);
    if (readError != ERROR_NO_MORE_FILES)
        return readFailure(readError);
    return entries;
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

bool isFile(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(wide(systemPath(path)));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

QString folderOf(const QString &file)
{
    return file.left(std::max<qsizetype>(file.lastIndexOf(QLatin1Char('\\')), 0));
}

QString launcherFolder()
{
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return folderOf(QString::fromStdWString(self));
}

QString systemFolder(UINT (*get)(LPWSTR, UINT))
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = get(folder, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? QString::fromWCharArray(folder, int(length)) : QString();
}

// A group of folders that a program name without a path is looked for in, and how the message
// that nothing was found there names them.
struct SearchedPlace {
    QStringList folders;
    QString named;
};

// Where Windows itself looks for a program named without a path, in its order: the folder of
// the program that starts it (where the portable launcher's user puts the emulator), the current
// folder (the one the launcher was started in, which it never leaves) unless the system is
// told not to, the system folders, and PATH.
QList<SearchedPlace> programSearchOrder()
{
    QList<SearchedPlace> places;
    const QString launcher = launcherFolder();
    places.append({{launcher}, QStringLiteral("the launcher's folder (%1)").arg(launcher)});
    if (qEnvironmentVariableIsEmpty("NoDefaultCurrentDirectoryInExePath")) {
        if (const Result<QString> start = currentDirectory())
            places.append({{*start}, QStringLiteral("the folder it was started in (%1)").arg(*start)});
    }
    const QString windows = systemFolder(GetWindowsDirectoryW);
    QStringList system = {systemFolder(GetSystemDirectoryW)};
    if (!windows.isEmpty())
        system << windows + QStringLiteral("\\System") << windows;
    system.removeAll(QString());
    places.append({system, QStringLiteral("the system folders (%1)").arg(system.join(QStringLiteral(", ")))});
    places.append({searchPath(), QStringLiteral("PATH")});
    return places;
}

QString joined(const QList<SearchedPlace> &places)
{
    QStringList names;
    for (const SearchedPlace &place : places)
        names.append(place.named);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or on ") + last;
}

// The program to start for `program`, with its path as the user would write it.
Result<QString> findProgram(const QString &program)
{
    const QStringList extensions = executableExtensions();
    const bool hasExtension = std::any_of(extensions.cbegin(), extensions.cend(), [&](const QString &e) {
        return program.endsWith(e, Qt::CaseInsensitive);
    });
    const QList<SearchedPlace> places = programSearchOrder();
    QString withoutExtension;
    for (const SearchedPlace &place : places) {
        for (QString folder : place.folders) {
            folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
            const QString base = (folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\')) + program;
            QStringList candidates;
            if (hasExtension)
                candidates.append(base);
            for (const QString &extension : extensions)
                candidates.append(base + extension);
            for (const QString &candidate : candidates) {
                if (!isFile(candidate))
                    continue;
                if (!isProgram(candidate))
                    return Failure{err::FileNotFound, QStringLiteral("%1 is a script, not a program; scripts are not "
                                                                     "started, so that no interpreter re-reads the "
                                                                     "ROM path").arg(candidate)};
                return candidate;
            }
            if (withoutExtension.isEmpty() && isFile(base))
                withoutExtension = base;
        }
    }
    if (!withoutExtension.isEmpty())
        return Failure{err::FileNotFound, QStringLiteral("%1 cannot be executed: it has none of the "
                                                         "executable extensions of PATHEXT").arg(withoutExtension)};
    return Failure{err::FileNotFound, QStringLiteral("it was not found in %1").arg(joined(places))};
}

// The launcher asks for a maximised window (3) or a normal one.
WORD showCommandFor(int windowStyle)
{
    return windowStyle == 3 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

} // namespace

void useOneHeap()
{
    // Every thread allocates from the process heap already.
}

void onEndSignals(QObject *, const std::function<void()> &)
{
    // The session's end arrives as Qt's commit-data request (WM_QUERYENDSESSION).
}

Result<> startDetached(const QString &program, const QStringList &arguments, int windowStyle)
{
    if (holdsNul(program) || std::any_of(arguments.cbegin(), arguments.cend(), holdsNul))
        return Failure{err::FileNotFound, nulReason()};
    const Result<QString> found = findProgram(program);
    if (!found)
        return found.failure();
    // The program divides this line by the C runtime's rules; joinArguments writes it so that
    // blanks, quotes and trailing backslashes in an argument arrive as they were.
    QString commandLine = joinArguments(QStringList{*found} + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommandFor(windowStyle);
    PROCESS_INFORMATION process = {};
    // The emulator is a window of its own: it gets no console and none of our handles.
    if (!CreateProcessW(wide(systemPath(*found)), reinterpret_cast<wchar_t *>(commandLine.data()), nullptr,
                        nullptr, FALSE, DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup, &process))
        return Failure{err::FileNotFound, lastErrorText(GetLastError())};
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

} // namespace host
