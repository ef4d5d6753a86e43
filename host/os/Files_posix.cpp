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

#include <type_traits>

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

// What `path`, or the open `descriptor`, is; false with errno set when it cannot be examined.
template <typename File>
bool examine(File file, struct stat *st, bool *madeUp)
{
    if constexpr (std::is_same_v<File, int>)
        return ::fstat(file, st) == 0 && posix::examineFileSystem(file, madeUp);
    else
        return ::stat(file, st) == 0 && posix::examineFileSystem(file, madeUp);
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

// What is at `bytes`, opened for reading only once it is known to be a regular file: opening
// some devices has effects of its own. Where the system can hold a path without opening what
// it names (O_PATH), the file is examined through that and then opened through it, which costs
// a network share no more calls than reading the file does; elsewhere it is examined by name
// first. O_NONBLOCK keeps a pipe put there meanwhile from holding the open.
int openIfRegular(const QByteArray &bytes, QString *why)
{
    constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct stat st;
#ifdef O_PATH
    const int held = ::open(bytes.constData(), O_PATH | O_CLOEXEC);
    if (held < 0)
        return -1;
    int fd = -1;
    if (::fstat(held, &st) != 0) {
        fd = -1;
    } else if (!S_ISREG(st.st_mode)) {
        *why = kindOf(st.st_mode);
    } else {
        fd = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(held)).constData(), ReadFlags);
        if (fd < 0 && errno == ENOENT) // no /proc: by name, as below
            fd = ::open(bytes.constData(), ReadFlags);
    }
    const int error = errno;
    ::close(held);
    errno = error;
    return fd;
#else
    if (::stat(bytes.constData(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        *why = kindOf(st.st_mode);
        return -1;
    }
    return ::open(bytes.constData(), ReadFlags);
#endif
}

} // namespace

Result<ReadableFile> sys::openRegularFile(const QString &path)
{
    QString why;
    const int fd = openIfRegular(nameToBytes(path), &why);
    if (!why.isEmpty())
        return Failure{err::PathFileAccess, why};
    if (fd < 0)
        return openFailure(errno);
    // Examined again once open, in case it was replaced in between, and for the files that the
    // kernel makes up as they are read.
    struct stat st;
    bool madeUp = false;
    if (!examine(fd, &st, &madeUp)) {
        const int error = errno;
        ::close(fd);
        return openFailure(error);
    }
    if (const QString notOne = notRegular(st, madeUp); !notOne.isEmpty()) {
        ::close(fd);
        return Failure{err::PathFileAccess, notOne};
    }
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
