#include "ReplaceableFile_p.h"

// The save's primitives on a POSIX system: the file and its folder are held by descriptors, the
// writer lock is a lock on the folder's descriptor, and each step is the one system call.

#include "ErrorNumbers.h"
#include "Posix_p.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

Result<> checkFolderWritable(const HeldFile &held)
{
    return ::faccessat(held.dirFd, ".", W_OK | X_OK, AT_EACCESS) == 0 ? Result<>() : openFailure(errno);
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
    // Past a file-size limit the system ends the process with a signal unless it is ignored;
    // ignored, the write fails like any other. Only for this write: programs started later
    // inherit what is set then.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    ssize_t n;
    while ((n = ::write(held.newFd, data, size_t(length))) < 0 && errno == EINTR) {
    }
    const int error = errno;
    ::sigaction(SIGXFSZ, &previous, nullptr);
    if (n < 0)
        return saveFailure(error);
    return qint64(n);
}

Result<> copyModeToNewFile(HeldFile &held)
{
    struct stat st;
    if (::fstat(held.fd, &st) != 0)
        return saveFailure(errno);
    // The owner only where the system lets this process keep it; the permissions always.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        if (::fchown(held.newFd, st.st_uid, st.st_gid) != 0 && ::fchown(held.newFd, uid_t(-1), st.st_gid) != 0) {
            // It belongs to this user from now on, with the same permissions.
        }
    }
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
