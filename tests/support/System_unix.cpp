/*
 * Answers the queries in System.h for a system with /proc and glibc. Handle counts, memory and the
 * peak resident size come from /proc/self. removeContents walks a tree through directory
 * descriptors, and file-making helpers end the process through qFatal when they fail. Answers that
 * do not depend on the system are constants.
 */
#include "System.h"

#include "Sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing {

namespace {

// "VmRSS:    1234 kB" gives 1234 × 1024 = 1263616 bytes. Only the first number after the field
// name is read.
qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    // qFatal ends the process, so no value is needed after it.
    qFatal("no %s in /proc/self/status", name);
}

// By the names' bytes, which Qt's own removal cannot do for names that are not UTF-8.
void removeContents(int dir)
{
    DIR *stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return;
    }
    while (const dirent *entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (::unlinkat(dir, entry->d_name, 0) == 0)
            continue;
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

qsizetype openHandles()
{
    // Each entry of /proc/self/fd is one open descriptor.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// What glibc keeps free for reuse is handed back first.
qint64 residentBytes()
{
    // Objects waiting for deleteLater are freed first, then malloc_trim hands free heap back to
    // the system, so the figure counts what is in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    return statusField("VmRSS:");
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs restarts VmHWM at the current resident size.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak resident size");
    return true;
}

qint64 peakResidentBytes()
{
    return statusField("VmHWM:");
}

bool permissionsCanLockUsOut()
{
    // Root passes permission checks, so no mode can lock it out.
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
    // The walk closes the descriptor. A path that cannot be opened is left alone, and the folder
    // itself stays.
    const int dir = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
        removeContents(dir);
}

bool makeSocket(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the bytes and the closing zero that zeroing the address has already put
    // there.
    if (size_t(bytes.size()) >= sizeof address.sun_path)
        qFatal("socket path too long: %s", bytes.constData());
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        qFatal("cannot make a socket at %s", bytes.constData());
    ::close(fd);
    return true;
}

} // namespace testing
