/*
 * Gives the Windows answers to the queries in System.h. Handles, memory and loaded modules come
 * from Win32 calls on the current process. Queries about what Windows lacks (modes, byte names,
 * links, peaks that can restart, user changes) return constants, or end the process through qFatal
 * where a caller must not reach them. Exact paths with the "\\?\" prefix let the tests make,
 * remove and empty folders whose names a plain path would change.
 */
#include "System.h"

#include "Sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <windows.h>
#include <psapi.h>

#include <string>

namespace testing {

qsizetype openHandles()
{
    DWORD count = 0;
    // A failed call ends the process instead of returning a count.
    if (!GetProcessHandleCount(GetCurrentProcess(), &count))
        qFatal("cannot count the process's handles");
    return qsizetype(count);
}

qint64 residentBytes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletes run first, and HeapCompact merges free blocks of the process heap before
    // the working set is read as the resident size.
    HeapCompact(GetProcessHeap(), 0);
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        qFatal("cannot read the process's memory counters");
    return qint64(counters.WorkingSetSize);
}

QStringList loadedLibraries()
{
    HMODULE modules[1024];
    DWORD bytes = 0;
    // bytes reports the room all modules need, which can exceed the 1024-entry array; the loop
    // therefore also stops at 1024.
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes))
        qFatal("cannot list the process's modules");
    QStringList files;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 1024; ++i) {
        wchar_t name[MAX_PATH];
        // A name is cut at MAX_PATH. A length of 0 means failure, and that module is skipped.
        const DWORD length = GetModuleFileNameW(modules[i], name, MAX_PATH);
        if (length > 0)
            files.append(QString::fromWCharArray(name, int(length)));
    }
    return files;
}

bool resetPeakResident()
{
    // Returning false tells callers that peakResidentBytes() carries no meaning here.
    return false; // the peak working set only ever grows
}

qint64 peakResidentBytes()
{
    return 0;
}

bool permissionsCanLockUsOut()
{
    return false;
}

bool isRoot()
{
    return false;
}

bool makeFifo(const QString &)
{
    return false;
}

QString makeSystemPipe(const QString &name)
{
    // The process id keeps test processes apart: pid 4242 with name "x" gives the folder
    // \\.\pipe\palvane-test-4242 and the pipe \\.\pipe\palvane-test-4242\x.
    const QString folder = QStringLiteral("\\\\.\\pipe\\palvane-test-%1").arg(GetCurrentProcessId());
    const QString path = folder + QLatin1Char('\\') + name;
    // Left open for the process's life: a pipe is gone with its last handle.
    const HANDLE pipe = CreateNamedPipeW(reinterpret_cast<const wchar_t *>(path.utf16()), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        qFatal("cannot make the named pipe %s", qPrintable(path));
    return folder;
}

bool makeLink(const QString &, const QString &)
{
    return false;
}

bool namesAreBytes()
{
    return false;
}

unsigned ansiCodePage()
{
    return GetACP();
}

void makeDirectoryByBytes(const QByteArray &path)
{
    qFatal("names are UTF-16 here, not bytes: %s", path.constData());
}

void writeFileByBytes(const QByteArray &path, const QByteArray &)
{
    qFatal("names are UTF-16 here, not bytes: %s", path.constData());
}

bool namesMayHoldQuotes()
{
    return false;
}

bool namesMayHoldMarkup()
{
    return false;
}

bool foldersHoldSpecialFiles()
{
    return false;
}

bool hasChildProcesses()
{
    return false;
}

bool openFilesCanBeDeleted()
{
    return false;
}

static void addAttribute(const QString &path, DWORD attribute)
{
    const auto name = reinterpret_cast<const wchar_t *>(path.utf16());
    const DWORD attributes = GetFileAttributesW(name);
    // The current attributes are read first and the new one is added, so the others are kept.
    if (attributes == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(name, attributes | attribute))
        qFatal("cannot set the attributes of %s", qPrintable(path));
}

void hide(const QString &path)
{
    addAttribute(path, FILE_ATTRIBUTE_HIDDEN);
}

bool markSystem(const QString &path)
{
    addAttribute(path, FILE_ATTRIBUTE_SYSTEM);
    return true;
}

namespace {

// The "\\?\" form, which reaches names ending in a dot or a blank and paths longer than
// MAX_PATH.
std::wstring exactPath(const QString &path)
{
    // The path is made absolute with backslashes: C:/t/a. becomes \\?\C:\t\a.
    return L"\\\\?\\" + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

void removeTree(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring entry = folder + L'\\' + name;
        // Clearing every attribute, read-only among them, lets the delete that follows succeed.
        SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Plain files go at once; directories are emptied first, then removed.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteFileW(entry.c_str());
            continue;
        }
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) // a link: only it goes
            removeTree(entry);
        // Fails, with nothing reported, if anything inside could not be removed.
        RemoveDirectoryW(entry.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

void removeContents(const QString &path)
{
    // Read-only entries are not removed until they are writable again.
    removeTree(exactPath(path));
}

bool makeSocket(const QString &)
{
    return false;
}

QByteArray searchPathWith(const QString &first)
{
    wchar_t system[MAX_PATH] = {};
    wchar_t windows[MAX_PATH] = {};
    // The buffers start zeroed, so a call that fails leaves an empty string rather than garbage.
    GetSystemDirectoryW(system, MAX_PATH);
    GetWindowsDirectoryW(windows, MAX_PATH);
    // Gives "C:\t;C:\Windows\system32;C:\Windows" in the local 8-bit code page, with ';' between
    // entries as Windows uses.
    return (first + QLatin1Char(';') + QString::fromWCharArray(system) + QLatin1Char(';')
            + QString::fromWCharArray(windows))
        .toLocal8Bit();
}

bool filesHaveModes()
{
    return false;
}

int modeOf(const QString &path)
{
    // qFatal ends the process, so no mode is returned.
    qFatal("a file here has no POSIX mode: %s", qPrintable(path));
}

bool setMode(const QString &path, int)
{
    qFatal("a file here has no POSIX mode: %s", qPrintable(path));
}

std::optional<QStringList> openFileNames()
{
    return std::nullopt;
}

bool makeDirectoryExactly(const QString &path)
{
    return CreateDirectoryW(exactPath(path).c_str(), nullptr);
}

bool removeDirectoryExactly(const QString &path)
{
    return RemoveDirectoryW(exactPath(path).c_str());
}

bool plainPathsDropTrailingDots()
{
    return true;
}

bool volumesAreDriveLetters()
{
    return true;
}

bool runsScriptsByTheirFirstLine()
{
    return false;
}

bool searchesBesideTheLauncher()
{
    return true;
}

bool becomeUser(quint32)
{
    return false;
}

bool limitWrittenFileSize(qint64)
{
    return false;
}

bool limitAddressSpace(qint64)
{
    return false;
}

bool loseStandardErrorsReader()
{
    return false;
}

} // namespace testing
