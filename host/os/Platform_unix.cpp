#include "Platform.h"

#include <host/runtime/RuntimeError.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace host {

QString Separator()
{
    return QStringLiteral("/");
}

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + a byte from 0x80 to 0xFF

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0: no overlong forms,
// no surrogates, nothing past U+10FFFF.
qsizetype sequenceLength(const uchar *at, const uchar *end)
{
    const uchar lead = *at;
    qsizetype length = 0;
    uchar low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - at < length || at[1] < low || at[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if ((at[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

void appendUtf8(QByteArray &bytes, char32_t code)
{
    if (code < 0x80) {
        bytes += char(code);
    } else if (code < 0x800) {
        bytes += char(0xC0 | code >> 6);
        bytes += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += char(0xE0 | code >> 12);
        bytes += char(0x80 | (code >> 6 & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    } else {
        bytes += char(0xF0 | code >> 18);
        bytes += char(0x80 | (code >> 12 & 0x3F));
        bytes += char(0x80 | (code >> 6 & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    }
}

// Well-formed UTF-8, decoded whole: a byte order mark at the start is part of the name, not a
// mark to skip.
QString decodeUtf8(const uchar *from, const uchar *to)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(from, to - from));
}

} // namespace

QString nameFromBytes(QByteArrayView bytes)
{
    // Nearly every name is ASCII, which decodes several times faster as Latin-1, or else
    // UTF-8 throughout.
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *end = begin + bytes.size();
    if (std::all_of(begin, end, [](uchar b) { return b < 0x80; }))
        return QString::fromLatin1(bytes);
    QString name;
    name.reserve(bytes.size());
    const uchar *run = begin; // the start of the well-formed bytes not yet decoded
    for (const uchar *at = begin; at < end;) {
        const qsizetype length = *at < 0x80 ? 1 : sequenceLength(at, end);
        if (length > 0) {
            at += length;
            continue;
        }
        name += decodeUtf8(run, at);
        name += QChar(char16_t(EscapeBase + *at));
        run = ++at;
    }
    name += decodeUtf8(run, end);
    return name;
}

QByteArray nameToBytes(const QString &name, bool *exact)
{
    const qsizetype size = name.size();
    const QChar *units = name.constData();
    if (std::none_of(units, units + size, [](QChar c) { return c.isSurrogate(); })) {
        if (exact)
            *exact = true;
        return name.toUtf8();
    }
    QByteArray bytes;
    bytes.reserve(size * 3);
    bool escaped = false;
    bool foreign = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, units[i + 1].unicode()));
            ++i;
        } else if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            bytes += char(unit - EscapeBase);
            escaped = true;
        } else {
            appendUtf8(bytes, unit);
            foreign = foreign || QChar::isSurrogate(unit);
        }
    }
    if (exact)
        *exact = !foreign && (!escaped || nameFromBytes(bytes) == name);
    return bytes;
}

QString shownName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QByteArray toRecordBytes(const QString &text, bool *ok)
{
    return nameToBytes(text, ok);
}

QString fromRecordBytes(const QByteArray &bytes)
{
    return nameFromBytes(bytes);
}

bool currentDirectory(QString *path, QString *reason)
{
    const auto tooLong = [&] {
        *reason = QStringLiteral("The current directory cannot be used: its path is longer than the "
                                 "system can name (%1)")
                      .arg(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
        return false;
    };
    // The C library finds even a path longer than the system takes, but no call would take it.
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    if (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        const int error = errno;
        if (error == ERANGE || error == ENAMETOOLONG)
            return tooLong();
        *reason = QStringLiteral("The current directory cannot be used: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    *path = nameFromBytes(QByteArrayView(buffer.constData()));
    return true;
}

static QString kindOf(mode_t mode)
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

// Files that the kernel makes up as they are read (proc, sysfs and the like) pass for regular
// files, but hold nothing that was written to them: their size says 0 or anything at all, and
// writing one changes the system.
static bool madeUpByTheKernel(const struct statfs &fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570: // configfs
        return true;
    default:
        return false;
    }
}

// Why an existing file is no regular file; empty when it is one.
static QString notRegular(const struct stat &st, const struct statfs &fs)
{
    if (!S_ISREG(st.st_mode))
        return kindOf(st.st_mode);
    if (madeUpByTheKernel(fs))
        return QStringLiteral("it is a file of the system, not a regular file");
    return QString();
}

QString notARegularFile(const QString &path)
{
    const QByteArray bytes = nameToBytes(path);
    struct stat st;
    struct statfs fs;
    if (::stat(bytes.constData(), &st) != 0 || ::statfs(bytes.constData(), &fs) != 0)
        return QString();
    return notRegular(st, fs);
}

QString notARegularFile(int descriptor)
{
    struct stat st;
    struct statfs fs;
    if (::fstat(descriptor, &st) != 0 || ::fstatfs(descriptor, &fs) != 0)
        return QString();
    return notRegular(st, fs);
}

int openRegularFile(const QString &path, qint64 *size, QString *reason, bool *missing)
{
    const QByteArray bytes = nameToBytes(path);
    *missing = false;
    const auto failed = [&](int error) {
        *missing = error == ENOENT || error == ENOTDIR;
        *reason = QString::fromLocal8Bit(std::strerror(error));
        return -1;
    };
    // Examined before it is opened, as opening some devices has effects of its own, and again
    // once open, in case it was replaced in between; O_NONBLOCK keeps a pipe put there
    // meanwhile from holding the open.
    struct stat st;
    struct statfs fs;
    if (::stat(bytes.constData(), &st) != 0 || ::statfs(bytes.constData(), &fs) != 0)
        return failed(errno);
    *reason = notRegular(st, fs);
    if (!reason->isEmpty())
        return -1;
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    *reason = notRegular(st, fs);
    if (!reason->isEmpty()) {
        ::close(fd);
        return -1;
    }
    *size = qint64(st.st_size);
    return fd;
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

bool syncToDisk(QFile &file, QString *error)
{
    // Devices such as /dev/null have nothing to synchronise.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A file deleted while it is open takes what was written to it along when it is closed.
    struct stat st;
    if (::fstat(file.handle(), &st) == 0 && st.st_nlink == 0) {
        *error = QStringLiteral("the file has been deleted since it was opened");
        return false;
    }
    return true;
}

static bool isPseudoFileSystem(const QByteArray &type)
{
    static const QList<QByteArray> pseudo = {
        "proc",     "sysfs",   "cgroup",    "cgroup2",    "devpts",      "devtmpfs",
        "securityfs", "pstore", "bpf",      "debugfs",    "tracefs",     "configfs",
        "fusectl",  "mqueue",  "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",  "ramfs",     "selinuxfs",  "fuse.portal", "fuse.gvfsd-fuse",
    };
    return pseudo.contains(type);
}

QList<Volume> mountedVolumes()
{
    QList<Volume> volumes;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        const QString root = storage.rootPath();
        // Containers bind single files (/etc/hosts); a drive is a directory.
        if (!storage.isValid() || isPseudoFileSystem(storage.fileSystemType())
            || !QFileInfo(root).isDir())
            continue;
        if (std::any_of(volumes.cbegin(), volumes.cend(),
                        [&](const Volume &v) { return v.root == root; }))
            continue;
        volumes.append({root, storage.name()});
    }
    std::sort(volumes.begin(), volumes.end(), [](const Volume &a, const Volume &b) {
        if ((a.root == QLatin1String("/")) != (b.root == QLatin1String("/")))
            return a.root == QLatin1String("/");
        return a.root < b.root;
    });
    if (volumes.isEmpty() || volumes.first().root != QLatin1String("/"))
        volumes.prepend({QStringLiteral("/"), QString()});
    return volumes;
}

static int errorNumberFor(int systemError)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return err::PathNotFound;
    case EACCES:
    case EPERM:
        return err::PermissionDenied;
    case EIO:
        return err::DeviceIO;
    default:
        return err::DeviceUnavailable;
    }
}

// Coarser than any clock a local or removable file system keeps its times with (FAT: 2 s).
constexpr qint64 SettleNs = 3'000'000'000;

static DirectoryStamp stampOf(const struct stat &st)
{
    DirectoryStamp stamp;
    stamp.device = qint64(st.st_dev);
    stamp.inode = qint64(st.st_ino);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    stamp.settled = nowNs - std::max(stamp.modifiedNs, stamp.changedNs) > SettleNs;
    return stamp;
}

bool stampDirectory(const QString &path, DirectoryStamp *stamp)
{
    struct stat st;
    if (::stat(nameToBytes(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *stamp = stampOf(st);
    return true;
}

bool readDirectory(const QString &path, DirectoryEntries *entries, int *errorNumber, QString *reason)
{
    const QByteArray encodedPath = nameToBytes(path);
    DIR *dir = ::opendir(encodedPath.constData());
    if (!dir) {
        *errorNumber = errorNumberFor(errno);
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int dirFd = ::dirfd(dir);
    struct stat dirStat;
    if (::fstat(dirFd, &dirStat) == 0) {
        entries->stamp = stampOf(dirStat);
        // Most file systems make a directory about two dozen bytes long for each entry; room
        // for that many names spares the list its regrowth on large directories.
        const qsizetype expected = qsizetype(std::min<off_t>(dirStat.st_size / 24, 1 << 20));
        entries->files.reserve(expected);
    }
    // readdir leaves errno alone at the end of the directory and sets it on a failure; the
    // stat of an entry may set it too, so it is cleared before every call.
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Only links and file systems without types cost a stat. A link is listed as what
            // it points to; one that leads nowhere, or an entry that cannot be examined, is
            // listed as a file, since a directory it cannot be.
            struct stat st;
            isDir = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        (isDir ? entries->directories : entries->files).append(nameFromBytes(QByteArrayView(entry->d_name)));
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        *errorNumber = errorNumberFor(readError);
        *reason = QString::fromLocal8Bit(std::strerror(readError));
        return false;
    }
    return true;
}

namespace {

// The program's file in the first directory of PATH that holds an executable one, or the
// reason there is none.
QByteArray findOnPath(const QByteArray &program, QString *error)
{
    QByteArray path = qgetenv("PATH");
    if (path.isNull()) {
        // What the system's own search uses when PATH is not set.
        const size_t length = ::confstr(_CS_PATH, nullptr, 0);
        path = QByteArray(qsizetype(length), '\0');
        ::confstr(_CS_PATH, path.data(), length);
        path.truncate(qsizetype(std::strlen(path.constData())));
    }
    bool present = false;
    for (const QByteArray &dir : path.split(':')) {
        if (dir.isEmpty())
            continue;
        const QByteArray candidate = dir + '/' + program;
        struct stat st;
        if (::stat(candidate.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::access(candidate.constData(), X_OK) == 0)
            return candidate;
        present = true;
    }
    *error = present ? QStringLiteral("it is on PATH but cannot be executed")
                     : QStringLiteral("it was not found on PATH");
    return QByteArray();
}

} // namespace

bool startDetached(const QString &program, const QStringList &arguments, int /*windowStyle*/,
                   QString *error)
{
    // Resolving here, not in the child, lets the message tell "missing" from "not runnable".
    const QByteArray executable = findOnPath(nameToBytes(program), error);
    if (executable.isEmpty())
        return false;
    // Everything the children use is made before they are forked: between fork and exec only
    // calls that are safe in a copy of a threaded process are made.
    QList<QByteArray> argumentBytes{executable};
    for (const QString &argument : arguments)
        argumentBytes.append(nameToBytes(argument));
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    // The program is started by a child that ends at once, so that it belongs to no one here
    // and needs no waiting for; its exec failing is reported through a pipe that a successful
    // exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int input = ::open("/dev/null", O_RDONLY);
            if (input >= 0 && input != STDIN_FILENO) {
                ::dup2(input, STDIN_FILENO);
                ::close(input);
            }
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(argv[0], argv.data());
        }
        const int failure = errno; // of the exec, or of the second fork
        if (grandchild != 0 && grandchild != -1)
            ::_exit(0);
        [[maybe_unused]] const ssize_t written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    int failure = 0;
    if (child < 0) {
        failure = forkError;
    } else {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        ssize_t got;
        while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        if (got != ssize_t(sizeof failure))
            failure = 0;
    }
    ::close(report[0]);
    if (failure != 0) {
        *error = QStringLiteral("it cannot be executed: %1").arg(QString::fromLocal8Bit(std::strerror(failure)));
        return false;
    }
    return true;
}

} // namespace host
