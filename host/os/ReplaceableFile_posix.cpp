#include "ReplaceableFile_p.h"

// The save's primitives on a POSIX system: the file and its folder are held by descriptors, the
// writer lock is a lock on the folder's descriptor, and each step is the one system call.

#include "ErrorNumbers.h"
#include "Files.h"
#include "Names.h"
#include "Posix_p.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace host::sys {

struct HeldFile {
    int fd = -1;       // the file as it is now
    int dirFd = -1;    // the folder it is replaced in, which holds the writer lock
    QByteArray name;   // its name in that folder, links resolved
    int newFd = -1;    // the new file while a save writes it
    QByteArray newName;
};

namespace {

Failure openFailure(int error)
{
    return {posix::errorNumberFor(error), posix::systemReason(error)};
}

Failure saveFailure(int error)
{
    return {err::DeviceIO, posix::systemReason(error)};
}

Result<> doneOrSaveFailure(bool done)
{
    return done ? Result<>() : saveFailure(errno);
}

// Past a file-size limit the system ends the process with a signal unless it is ignored;
// ignored, the write fails like any other. Only while a save writes: programs started later
// inherit what is set then.
class SizeLimitFails {
public:
    SizeLimitFails()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_previous);
    }
    ~SizeLimitFails()
    {
        const int error = errno;
        ::sigaction(SIGXFSZ, &m_previous, nullptr);
        errno = error;
    }
    SizeLimitFails(const SizeLimitFails &) = delete;
    SizeLimitFails &operator=(const SizeLimitFails &) = delete;

private:
    struct sigaction m_previous = {};
};

} // namespace

HeldFile *newHeldFile()
{
    return new HeldFile;
}

Result<Opened> openFile(HeldFile &held, const QString &path)
{
    const QByteArray encoded = nameToBytes(path);
    Opened opened;
    // Not blocking: a pipe or a device by that name must not hang the start-up.
    held.fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (held.fd < 0) {
        const int writeError = errno;
        if (writeError == EACCES || writeError == EPERM || writeError == EROFS || writeError == ETXTBSY)
            held.fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (held.fd < 0)
            return openFailure(writeError);
        opened.readOnly = posix::systemReason(writeError);
    }
    struct stat st;
    if (::fstat(held.fd, &st) != 0)
        return openFailure(errno);
    opened.regular = S_ISREG(st.st_mode);
    // Kept for the folder that openFolder resolves it in.
    held.name = encoded;
    return opened;
}

Result<> openFolder(HeldFile &held)
{
    QByteArray resolved = held.name;
    if (char *real = ::realpath(held.name.constData(), nullptr)) {
        resolved = real;
        ::free(real);
    }
    const qsizetype slash = resolved.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : resolved.left(slash);
    held.name = resolved.mid(slash + 1);
    held.dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return held.dirFd < 0 ? openFailure(errno) : Result<>();
}

Lock lockFolder(HeldFile &held)
{
    // The descriptor is not inherited by programs started from here (O_CLOEXEC), so the lock
    // lives exactly as long as this run.
    if (::flock(held.dirFd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unavailable;
}

QString heldName(const HeldFile &held)
{
    return nameFromBytes(held.name);
}

QString cutName(const QString &name, qsizetype length)
{
    // A name's limit is in bytes. The bytes cut in the middle of a character come back as they
    // are, as any name's bytes do.
    return nameFromBytes(nameToBytes(name).left(length));
}

void removeFromFolder(const HeldFile &held, const std::function<bool(const QString &name)> &isLeftover)
{
    const int listFd = ::openat(held.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        struct stat st;
        if (isLeftover(nameFromBytes(QByteArrayView(entry->d_name)))
            && ::fstatat(held.dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(held.dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void letGo(HeldFile &)
{
    // A rename replaces a file that others hold open: the reader keeps it.
}

bool holdsFile(const HeldFile &held)
{
    return held.fd >= 0;
}

bool sameFile(const HeldFile &one, const HeldFile &other)
{
    struct stat mine, theirs;
    return ::fstat(one.fd, &mine) == 0 && ::fstat(other.fd, &theirs) == 0 && mine.st_dev == theirs.st_dev
        && mine.st_ino == theirs.st_ino;
}

qint64 fileSize(const HeldFile &held)
{
    struct stat st;
    return ::fstat(held.fd, &st) == 0 ? qint64(st.st_size) : 0;
}

qint64 readAt(const HeldFile &held, qint64 offset, char *data, qint64 length)
{
    return host::readAt(held.fd, offset, data, length);
}

Result<bool> isDeleted(const HeldFile &held)
{
    struct stat st;
    if (::fstat(held.fd, &st) != 0)
        return saveFailure(errno);
    return st.st_nlink == 0;
}

Result<> checkWritable(HeldFile &)
{
    // Opened for writing at the start, or refused then: a mode changed since does not take
    // back what the descriptor may do.
    return {};
}

namespace {

bool inGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(size_t(count), 0);
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

} // namespace

Result<bool> mustWriteInPlace(const HeldFile &held)
{
    struct stat st;
    if (::fstat(held.fd, &st) != 0)
        return saveFailure(errno);
    if (st.st_nlink > 1)
        return true;
    // Only root gives a file to another user; a user gives it only to a group of their own.
    const bool root = ::geteuid() == 0;
    if (!root && (st.st_uid != ::geteuid() || !inGroup(st.st_gid)))
        return true;
    return ::faccessat(held.dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0;
}

Result<qint64> writeInPlace(HeldFile &held, qint64 offset, const char *data, qint64 length)
{
    const SizeLimitFails limit;
    ssize_t n;
    while ((n = ::pwrite(held.fd, data, size_t(length), off_t(offset))) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return saveFailure(errno);
    return qint64(n);
}

Result<> flushInPlace(HeldFile &held)
{
    return doneOrSaveFailure(::fsync(held.fd) == 0 || errno == EINVAL);
}

Result<> createNewFile(HeldFile &held, const QString &name)
{
    held.newName = nameToBytes(name);
    held.newFd = ::openat(held.dirFd, held.newName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (held.newFd >= 0)
        return {};
    return Failure{errno == EEXIST ? err::FileAlreadyExists : err::DeviceIO, posix::systemReason(errno)};
}

Result<qint64> writeNewFile(HeldFile &held, const char *data, qint64 length)
{
    const SizeLimitFails limit;
    ssize_t n;
    while ((n = ::write(held.newFd, data, size_t(length))) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return saveFailure(errno);
    return qint64(n);
}

Result<> copyToNewFile(HeldFile &held, qint64 from, qint64 to)
{
    // Only the extents that hold data are read and written; the length set at the end makes the
    // rest the holes it was.
    const SizeLimitFails limit;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (off_t at = off_t(from); at < off_t(to);) {
        off_t data = ::lseek(held.fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // a hole to the end
            if (errno != EINVAL)
                return saveFailure(errno);
            data = at; // a file system that tells no holes: all of it is data
        }
        if (data >= off_t(to))
            break;
        off_t hole = ::lseek(held.fd, data, SEEK_HOLE);
        if (hole < 0 || hole > off_t(to))
            hole = off_t(to);
        for (off_t offset = data; offset < hole;) {
            const qint64 got = host::readAt(held.fd, offset, buffer.data(), std::min<qint64>(buffer.size(), hole - offset));
            if (got <= 0)
                return saveFailure(got < 0 ? errno : EIO);
            for (qint64 written = 0; written < got;) {
                const ssize_t n = ::pwrite(held.newFd, buffer.constData() + written, size_t(got - written),
                                           offset + off_t(written));
                if (n < 0 && errno != EINTR)
                    return saveFailure(errno);
                written += std::max<ssize_t>(n, 0);
            }
            offset += off_t(got);
        }
        at = hole;
    }
    return doneOrSaveFailure(::ftruncate(held.newFd, off_t(to)) == 0);
}

Result<> copyModeToNewFile(HeldFile &held)
{
    struct stat st;
    if (::fstat(held.fd, &st) != 0)
        return saveFailure(errno);
    // A save that cannot give the copy the owner and group writes in place (mustWriteInPlace),
    // so a copy that does not take them is a failure, not a change of hands.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(held.newFd, st.st_uid, st.st_gid) != 0)
        return saveFailure(errno);
    return doneOrSaveFailure(::fchmod(held.newFd, st.st_mode & 07777) == 0);
}

Result<> flushNewFile(HeldFile &held)
{
    // Some file systems have nothing to synchronise.
    return doneOrSaveFailure(::fsync(held.newFd) == 0 || errno == EINVAL);
}

void discardNewFile(HeldFile &held)
{
    ::close(held.newFd);
    ::unlinkat(held.dirFd, held.newName.constData(), 0);
    held.newFd = -1;
}

Result<> renameNewFileOver(HeldFile &held)
{
    if (::renameat(held.dirFd, held.newName.constData(), held.dirFd, held.name.constData()) != 0)
        return saveFailure(errno);
    ::close(held.fd);
    held.fd = held.newFd;
    held.newFd = -1;
    return {};
}

Result<> flushRename(HeldFile &held)
{
    return doneOrSaveFailure(::fsync(held.dirFd) == 0 || errno == EINVAL);
}

void ReleaseHeldFile::operator()(HeldFile *held) const
{
    if (held->fd >= 0)
        ::close(held->fd);
    if (held->dirFd >= 0)
        ::close(held->dirFd); // and with it the lock
    delete held;
}

} // namespace host::sys
