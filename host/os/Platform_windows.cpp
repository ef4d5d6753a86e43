#include "Platform.h"

#include <host/runtime/RuntimeError.h>
#include <host/runtime/Shell.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

bool syncToDisk(QFile &file, QString *error)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE) {
        *error = QStringLiteral("the file has no system handle");
        return false;
    }
    // Devices such as NUL have nothing to flush.
    if (!FlushFileBuffers(handle) && GetLastError() != ERROR_INVALID_FUNCTION
        && GetLastError() != ERROR_INVALID_HANDLE) {
        *error = lastErrorText(GetLastError());
        return false;
    }
    FILE_STANDARD_INFO info;
    if (GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info)
        && info.DeletePending) {
        *error = QStringLiteral("the file has been deleted since it was opened");
        return false;
    }
    return true;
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
// brackets where there is one.
QString volumeText(const Volume &volume)
{
    const QString letter = volume.root.left(2).toLower();
    return volume.label.isEmpty() ? letter : QStringLiteral("%1 [%2]").arg(letter, volume.label);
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

qint64 ticksToNs(LARGE_INTEGER ticks)
{
    return qint64(ticks.QuadPart) * 100; // FILETIME counts 100 ns
}

// Coarser than any clock a local or removable file system keeps its times with (FAT: 2 s).
constexpr qint64 SettleNs = 3'000'000'000;

bool stampOf(HANDLE directory, DirectoryStamp *stamp)
{
    BY_HANDLE_FILE_INFORMATION identity;
    FILE_BASIC_INFO times;
    if (!GetFileInformationByHandle(directory, &identity)
        || !GetFileInformationByHandleEx(directory, FileBasicInfo, &times, sizeof times)
        || !(identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    stamp->device = qint64(identity.dwVolumeSerialNumber);
    stamp->inode = qint64(quint64(identity.nFileIndexHigh) << 32 | identity.nFileIndexLow);
    stamp->modifiedNs = ticksToNs(times.LastWriteTime);
    stamp->changedNs = ticksToNs(times.ChangeTime);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER nowTicks;
    nowTicks.LowPart = now.dwLowDateTime;
    nowTicks.HighPart = LONG(now.dwHighDateTime);
    stamp->settled = ticksToNs(nowTicks) - std::max(stamp->modifiedNs, stamp->changedNs) > SettleNs;
    return true;
}

HANDLE openDirectory(const QString &path)
{
    return CreateFileW(wide(path), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

bool stampDirectory(const QString &path, DirectoryStamp *stamp)
{
    QuietDriveErrors quiet;
    const HANDLE directory = openDirectory(path);
    if (directory == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = stampOf(directory, stamp);
    CloseHandle(directory);
    return ok;
}

bool readDirectory(const QString &path, DirectoryEntries *entries, int *errorNumber, QString *reason)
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
    const bool stamped = stampOf(directory, &entries->stamp);
    CloseHandle(directory);
    if (!stamped)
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
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Hidden and system entries are left out, as Explorer leaves them out by default.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? entries->directories : entries->files)
            .append(name);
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

} // namespace host
