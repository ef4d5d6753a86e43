#include "ReplaceableFile_p.h"

// The save's primitives on a POSIX system: the file and its folder are held by descriptors, the
// writer lock is a lock on the folder's descriptor, and each step is the one system call.

#include "ErrorNumbers.h"
#include "Files.h"
#include "Names.h"
#include "HeldFile_posix_p.h"
#include "Posix_p.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace host::sys {

namespace {

Failure openFailure(int error)
{
    return {posix::errorNumberFor(error), posix::systemReason(error)};
}

} // namespace

HeldFile *newHeldFile()
{
    return new HeldFile;
}

Result<OpenedFile> openFile(HeldFile &held, const QString &path)
{
    const QByteArray encoded = nameToBytes(path);
    OpenedFile opened;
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

void removeLeftover(const HeldFile &held, const QString &name)
{
    const QByteArray bytes = nameToBytes(name);
    struct stat st;
    if (::fstatat(held.dirFd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(held.dirFd, bytes.constData(), 0);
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

void ReleaseHeldFile::operator()(HeldFile *held) const
{
    if (held->fd >= 0)
        ::close(held->fd);
    if (held->dirFd >= 0)
        ::close(held->dirFd); // and with it the lock
    delete held;
}

} // namespace host::sys
