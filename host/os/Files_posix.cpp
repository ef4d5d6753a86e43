#include "Files_p.h"

// Regular files on a POSIX system: what is at a path is examined before it is opened and again
// once open, and files that the kernel makes up are told apart by their file system (the hook
// of Posix_p.h).

#include "ErrorNumbers.h"
#include "Names.h"
#include "Posix_p.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace host {

using posix::systemReason;

Result<QString> currentDirectory()
{
    const auto unusable = [](const QString &why) {
        return Failure{err::PathNotFound, QStringLiteral("The current directory cannot be used: %1").arg(why)};
    };
    // The C library finds even a path longer than the system takes, but no call would take it.
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    if (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        const int error = errno;
        if (error == ERANGE || error == ENAMETOOLONG)
            return unusable(QStringLiteral("its path is longer than the system can name (%1)")
                                .arg(systemReason(ENAMETOOLONG)));
        return unusable(systemReason(error));
    }
    return nameFromBytes(QByteArrayView(buffer.constData()));
}

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// Why an existing file is no regular file; empty when it is one. Files that the kernel makes up
// as they are read pass for regular files, but their size says 0 or anything at all, and
// writing one changes the system.
QString notRegular(const struct stat &st, bool madeUp)
{
    if (!S_ISREG(st.st_mode))
        return kindOf(st.st_mode);
    if (madeUp)
        return QStringLiteral("it is a file of the system, not a regular file");
    return QString();
}

// What is at `path`; false with errno set when it cannot be examined.
bool examine(const char *path, struct stat *st, bool *madeUp)
{
    return ::stat(path, st) == 0 && posix::examineFileSystem(path, madeUp);
}

Failure openFailure(int error)
{
    return {error == ENOENT || error == ENOTDIR ? err::FileNotFound : err::PathFileAccess, systemReason(error)};
}

} // namespace

Result<> sys::requireRegularOrNothing(const QString &path)
{
    struct stat st;
    bool madeUp = false;
    if (!examine(nameToBytes(path).constData(), &st, &madeUp))
        return {};
    if (const QString why = notRegular(st, madeUp); !why.isEmpty())
        return Failure{err::PathFileAccess, why};
    return {};
}

namespace {

constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens `bytes` for reading only once it is known to be a regular file, as opening some devices
// has effects of its own: the file is held by O_PATH, which opens nothing, examined through that
// hold and then opened through it, so that what is opened is what was examined, at no more
// calls to a network share than reading the file costs. O_NONBLOCK keeps a pipe from holding
// an open. The descriptor, or -1 with errno set or `why` saying what is there instead.
int openIfRegular(const QByteArray &bytes, struct stat *st, QString *why)
{
#ifdef O_PATH
    const int held = ::open(bytes.constData(), O_PATH | O_CLOEXEC);
    if (held < 0)
        return -1;
    int fd = -1;
    if (::fstat(held, st) == 0) {
        if (!S_ISREG(st->st_mode))
            *why = kindOf(st->st_mode);
        else if ((fd = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(held)).constData(), ReadFlags)) < 0
                 && errno == ENOENT) // no /proc to open it through
            fd = ::open(bytes.constData(), ReadFlags);
    }
    const int error = errno;
    ::close(held);
    errno = error;
    return fd;
#else
    // Examined by name, then once open, in case it was replaced in between.
    if (::stat(bytes.constData(), st) != 0)
        return -1;
    if (!S_ISREG(st->st_mode)) {
        *why = kindOf(st->st_mode);
        return -1;
    }
    const int fd = ::open(bytes.constData(), ReadFlags);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *why = kindOf(st->st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

} // namespace

// A file that the kernel makes up as it is read passes here for the regular file it claims to
// be: it is only read, and never past the size it claims, one byte more than a file of /proc.
Result<ReadableFile> sys::openRegularFile(const QString &path)
{
    struct stat st;
    QString why;
    const int fd = openIfRegular(nameToBytes(path), &st, &why);
    if (!why.isEmpty())
        return Failure{err::PathFileAccess, why};
    if (fd < 0)
        return openFailure(errno);
    return ReadableFile{fd, qint64(st.st_size)};
}

qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size)
{
    ssize_t got;
    while ((got = ::pread(descriptor, data, size_t(size), off_t(offset))) < 0 && errno == EINTR) {
    }
    return qint64(got);
}

void closeFile(int descriptor)
{
    ::close(descriptor);
}

} // namespace host
