/*
 * Gives the POSIX answers to the queries in System.h. Most answers are constants. The rest call
 * the C library directly on a name's bytes, so names that are not UTF-8 reach the file system
 * unchanged. Helpers that make test files end the process through qFatal when they fail, rather
 * than return false. removeContents walks a tree through directory descriptors, and the limit
 * functions change this process's own resource limits.
 */
#include "System.h"

// What the tests ask of any POSIX system; what only Linux tells (through /proc) is in
// System_linux.cpp.

#include "Sandbox.h"

#include <QDir>
#include <QFile>

#include <host/os/Names.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing {

namespace {

// By the names' bytes, which Qt's own removal cannot do for names that are not UTF-8.
void removeContents(int dir)
{
    // fdopendir takes over the descriptor, which the final closedir closes. If fdopendir fails,
    // the descriptor is closed here instead.
    DIR *stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return;
    }
    while (const dirent *entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // Unlinking comes first, because it removes files, links, pipes and sockets alike. Only
        // when it fails is the entry treated as a directory.
        if (::unlinkat(dir, entry->d_name, 0) == 0)
            continue;
        // O_NOFOLLOW keeps the walk from entering a directory through a link. Links were already
        // removed by the unlink above.
        const int sub = ::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            ::fchmod(sub, 0700);
            removeContents(sub);
        }
        ::unlinkat(dir, entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(stream);
}

} // namespace

bool permissionsCanLockUsOut()
{
    // Root passes permission checks, so a directory with no permissions stays readable to it.
    return ::geteuid() != 0;
}

bool openFilesCanBeDeleted()
{
    return true;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

QByteArray searchPathWith(const QString &first)
{
    // "/tmp/x" becomes "/tmp/x:/usr/bin:/bin".
    return QFile::encodeName(first) + ":/usr/bin:/bin";
}

bool namesAreBytes()
{
    return true;
}

unsigned ansiCodePage()
{
    return 0;
}

void makeDirectoryByBytes(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0755) != 0)
        qFatal("cannot make %s", path.constData());
}

void writeFileByBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure.
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
        qFatal("cannot write %s", path.constData());
    ::close(fd);
}

bool namesMayHoldQuotes()
{
    return true;
}

bool namesMayHoldMarkup()
{
    return true;
}

bool foldersHoldSpecialFiles()
{
    return true;
}

bool hasChildProcesses()
{
    // With WNOHANG, 0 means a child is still running, and a pid means an ended child, which this
    // call also reaps. -1 with ECHILD means none. Any other error is counted as a child.
    return ::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

bool makeLink(const QString &target, const QString &path)
{
    if (!QFile::link(target, path))
        qFatal("cannot link %s to %s", qPrintable(path), qPrintable(target));
    return true;
}

QString makeSystemPipe(const QString &)
{
    return QString();
}

bool makeFifo(const QString &path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
        qFatal("cannot make a named pipe at %s", qPrintable(path));
    return true;
}

void removeContents(const QString &path)
{
    // The descriptor passes to the walk, which closes it. A path that cannot be opened is left
    // alone, and the folder itself stays.
    const int dir = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
        removeContents(dir);
}

bool makeSocket(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the bytes and a closing zero; zeroing the address has already put that
    // zero in place.
    if (size_t(bytes.size()) >= sizeof address.sun_path)
        qFatal("socket path too long: %s", bytes.constData());
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        qFatal("cannot make a socket at %s", bytes.constData());
    ::close(fd);
    return true;
}

bool filesHaveModes()
{
    return true;
}

int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        qFatal("cannot read the mode of %s: %s", qPrintable(path), std::strerror(errno));
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return int(st.st_mode & 07777);
}

bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool makeDirectoryExactly(const QString &path)
{
    return ::mkdir(host::nameToBytes(path).constData(), 0755) == 0;
}

bool removeDirectoryExactly(const QString &path)
{
    return ::rmdir(host::nameToBytes(path).constData()) == 0;
}

bool plainPathsDropTrailingDots()
{
    return false;
}

bool volumesAreDriveLetters()
{
    return false;
}

bool runsScriptsByTheirFirstLine()
{
    return true;
}

bool searchesBesideTheLauncher()
{
    return false;
}

bool limitWrittenFileSize(qint64 bytes)
{
    // Setting the soft and hard limits alike keeps the process from raising the limit again. A
    // write past it fails or raises SIGXFSZ.
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool loseStandardErrorsReader()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    // After dup2, descriptor 2 is the only write end left. Closing the read end leaves the pipe
    // with no reader, so writes to standard error get EPIPE or SIGPIPE.
    const bool moved = ::dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
    ::close(ends[0]);
    ::close(ends[1]);
    return moved;
}

} // namespace testing
