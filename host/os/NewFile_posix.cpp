#include "ReplaceableFile_p.h"

// The save's new file on a POSIX system: created beside the old one, written, given the old
// one's owner and permissions, flushed and renamed over it, each step the one system call.

#include "HeldFile_posix_p.h"
#include "Files.h"
#include "Names.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::sys {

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

} // namespace host::sys
