#pragma once

// What the tests ask of the system they run on, beyond what the launcher itself asks of it,
// chosen by the build as in host/os: System_posix.cpp for any POSIX system with
// System_linux.cpp for what only Linux tells, and System_windows.cpp.

#include <QString>
#include <QStringList>

#include <optional>

namespace testing {

// The handles (file descriptors) the process holds open.
qsizetype openHandles();

// What the process holds in memory, with what the allocator keeps free for reuse handed back
// first.
qint64 residentBytes();

// Starts a new peak of the resident size. False where the system keeps no peak that can be
// restarted; peakResidentBytes() then tells nothing.
bool resetPeakResident();
qint64 peakResidentBytes();

// Whether taking every permission from a directory keeps this process from reading it: not for
// root, and not on Windows, where a file's mode holds only its read-only flag.
bool permissionsCanLockUsOut();

// Whether this process runs as root, which Windows does not have.
bool isRoot();

// Makes a named pipe at `path`. False where the file system holds none (Windows).
bool makeFifo(const QString &path);

// Where named pipes live apart from the files (Windows: \\.\pipe\), makes a pipe called `name`
// in a folder of that place, waiting for a client until the process ends, and returns that
// folder's path. Empty where pipes live among the files (see makeFifo).
QString makeSystemPipe(const QString &name);

// Whether file names are bytes, which need not be UTF-8 (not on Windows, where they are UTF-16).
bool namesAreBytes();
// The ANSI code page, the 8-bit encoding of texts where names are not bytes (Windows: 1252 for
// Western languages, as Wine sets it up); 0 where there is none.
unsigned ansiCodePage();
// Makes a directory, or writes a file, named by its bytes, with no text conversion on the way.
// Only where names are bytes.
void makeDirectoryByBytes(const QByteArray &path);
void writeFileByBytes(const QByteArray &path, const QByteArray &content);

// Whether a file name may hold a double quote (not on Windows).
bool namesMayHoldQuotes();
// Whether a file name may hold the angle brackets of markup (not on Windows).
bool namesMayHoldMarkup();

// Whether a folder holds named pipes, sockets, devices and symbolic links among its files (not
// on Windows).
bool foldersHoldSpecialFiles();

// Whether this process has a child process, running or ended and not yet waited for: a program
// it started but not detached. Never on Windows, where a process started is no child to wait
// for.
bool hasChildProcesses();

// Makes a symbolic link at `path` to `target`. False where QFile::link makes a shortcut
// instead (Windows).
bool makeLink(const QString &target, const QString &path);

// Whether a file held open, or a process's current directory, can be deleted (not on Windows).
bool openFilesCanBeDeleted();

// Hides the entry at `path`, whose name starts with a dot, as this system hides entries: the
// dot alone does it here, an attribute on Windows. markSystem() makes it a system file where
// the system has such a mark, and returns false where it has none.
void hide(const QString &path);
bool markSystem(const QString &path);

// Removes everything `path` holds, also what a test made read-only or named in bytes that are
// not UTF-8.
void removeContents(const QString &path);

// A search path of `first` and the system's own folders, which hold no "dboy".
QByteArray searchPathWith(const QString &first);

// Whether files carry a POSIX mode (not on Windows, where a file's mode holds only its
// read-only mark). modeOf() gives the permission bits, setMode() sets them; only where files
// carry one.
bool filesHaveModes();
int modeOf(const QString &path);
bool setMode(const QString &path, int mode);

// Where this process's open handles lead; nothing where the system does not tell (Windows).
std::optional<QStringList> openFileNames();

// The files of the libraries this process has loaded, its own program among them.
QStringList loadedLibraries();

// Makes or removes a directory by the exact name given, which a plain path could change (a
// trailing dot or blank on Windows, bytes that are not UTF-8 elsewhere).
bool makeDirectoryExactly(const QString &path);
bool removeDirectoryExactly(const QString &path);

// Whether a plain path drops a name's trailing dot, so that only the exact form reaches such a
// folder (Windows).
bool plainPathsDropTrailingDots();

// Whether the volumes are drive letters (Windows) rather than the mounts of one tree.
bool volumesAreDriveLetters();

// Whether a script whose first line names its interpreter (#!) is a program as any other (not
// on Windows, which runs a file by its extension).
bool runsScriptsByTheirFirstLine();

// Whether a program named without a path is looked for beside the launcher and in the folder
// it started in before PATH (Windows), rather than on PATH alone.
bool searchesBesideTheLauncher();

// For a launcher in a process of its own (tests/support/launcher_process.cpp): gives up root
// for the user, and the group, numbered `id`, and limits the size of any file it writes.
// False where the system has neither (Windows).
bool becomeUser(quint32 id);
bool limitWrittenFileSize(qint64 bytes);
// Limits the address space of the process to what it holds now and `extraBytes` more, so that
// a test can make it run out of memory. False where the system has no such limit (Windows).
bool limitAddressSpace(qint64 extraBytes);
// Puts standard error on a pipe whose reader has gone, as a launcher's is when the script or
// desktop that started it closed its end. False where the system has no such pipe (Windows).
bool loseStandardErrorsReader();

} // namespace testing
