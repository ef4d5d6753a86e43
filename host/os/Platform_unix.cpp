#include "Platform.h"

#include "MountTable.h"

#include "ErrorNumbers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/file.h>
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

Qt::CaseSensitivity namesCase()
{
    return Qt::CaseSensitive;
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

// Volume labels as udev names them: /dev/disk/by-label/<label>, blanks and other bytes
// written as "\\xNN", each a link to its device.
static QString labelOf(const QString &device, const QDir &byLabel)
{
    if (!device.startsWith(QLatin1Char('/')))
        return QString();
    const QString canonical = QFileInfo(device).canonicalFilePath();
    for (const QFileInfo &link : byLabel.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.canonicalFilePath() != canonical)
            continue;
        QByteArray name = QFile::encodeName(link.fileName());
        QByteArray label;
        for (qsizetype i = 0; i < name.size(); ++i) {
            bool ok = false;
            const int byte = name.mid(i + 2, 2).toInt(&ok, 16);
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && ok) {
                label.append(char(byte));
                i += 3;
            } else {
                label.append(name[i]);
            }
        }
        return QFile::decodeName(label);
    }
    return QString();
}

static QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    // Mount tables are small; the bound keeps an odd file from being read without end.
    return file.open(QIODevice::ReadOnly) ? file.read(4 << 20) : QByteArray();
}

QList<Volume> mountedVolumes()
{
    const QList<MountEntry> mounted = parseMountTable(readSmallFile(QStringLiteral("/proc/self/mounts")));
    const QList<MountEntry> fstab = parseMountTable(readSmallFile(QStringLiteral("/etc/fstab")));
    MountViewer viewer;
    viewer.home = QDir::homePath();
    viewer.isRoot = ::getuid() == 0;
    if (const passwd *user = ::getpwuid(::getuid()))
        viewer.userName = QFile::decodeName(user->pw_name);
    QList<Volume> volumes = drivesOf(mounted, fstab, viewer);
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (Volume &volume : volumes) {
        const auto mount = std::find_if(mounted.crbegin(), mounted.crend(),
                                        [&](const MountEntry &m) { return m.mountPoint == volume.root; });
        if (mount != mounted.crend())
            volume.label = labelOf(mount->device, byLabel);
    }
    return volumes;
}

QString volumeText(const Volume &volume)
{
    return volume.label.isEmpty() ? volume.root : QStringLiteral("%1 [%2]").arg(volume.root, volume.label);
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

bool readDirectory(const QString &path, DirectoryEntries *entries, int *errorNumber, QString *reason,
                   ReadProgress *progress)
{
    const QByteArray encodedPath = nameToBytes(path);
    DIR *dir = ::opendir(encodedPath.constData());
    if (!dir) {
        *errorNumber = errorNumberFor(errno);
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int dirFd = ::dirfd(dir);
    // readdir leaves errno alone at the end of the directory and sets it on a failure; the
    // stat of an entry may set it too, so it is cleared before every call.
    int readError = 0;
    for (;;) {
        if (progress && progress->cancelled.load(std::memory_order_relaxed)) {
            readError = ECANCELED;
            break;
        }
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            readError = errno;
            break;
        }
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
        if (progress)
            progress->names.fetch_add(1, std::memory_order_relaxed);
    }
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

// Files replaced whole.

namespace {

// Counts one change to the disk; false, with errno set, when a test has it fail.
bool mayChange()
{
    if (const int failure = ScopedDiskFault::failureOfNextChange()) {
        errno = failure;
        return false;
    }
    return true;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a save in progress is written to, beside the file it replaces. Hidden, so that neither
// list shows it, and recognisable, so that the next writer can remove what a crash left.
QByteArray newFilePrefix(const QByteArray &name)
{
    return '.' + name.left(200) + '.';
}
const QByteArray NewFileSuffix = ".new";

// Files that a save interrupted by a crash left beside `name`. Only the holder of the writer
// lock calls this, so no save is in progress.
void removeLeftovers(int dirFd, const QByteArray &name)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    const QByteArray prefix = newFilePrefix(name);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray found(entry->d_name);
        struct stat st;
        if (found.startsWith(prefix) && found.endsWith(NewFileSuffix)
            && found.size() == prefix.size() + 8 + NewFileSuffix.size()
            && ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

std::unique_ptr<ReplaceableFile> ReplaceableFile::open(const QString &path, int *errorNumber, QString *reason)
{
    const QByteArray encoded = nameToBytes(path);
    std::unique_ptr<ReplaceableFile> file(new ReplaceableFile);
    // Not blocking: a pipe or a device by that name must not hang the start-up.
    file->m_fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (file->m_fd < 0) {
        const int writeError = errno;
        // A file that can be read but not written is still read.
        if (writeError == EACCES || writeError == EPERM || writeError == EROFS || writeError == ETXTBSY)
            file->m_fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (file->m_fd < 0) {
            *errorNumber = errorNumberFor(writeError);
            *reason = systemReason(writeError);
            return nullptr;
        }
        file->m_refusal = Refusal::ReadOnly;
        file->m_refusalReason = systemReason(writeError);
    }
    struct stat st;
    if (::fstat(file->m_fd, &st) != 0) {
        *errorNumber = errorNumberFor(errno);
        *reason = systemReason(errno);
        return nullptr;
    }
    file->m_regular = S_ISREG(st.st_mode);
    if (!file->m_regular)
        return file; // it holds no records, so it is never replaced

    // A link stays a link: the file it points to is the one replaced, in its own folder.
    QByteArray resolved = encoded;
    if (char *real = ::realpath(encoded.constData(), nullptr)) {
        resolved = real;
        ::free(real);
    }
    const qsizetype slash = resolved.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : resolved.left(slash);
    file->m_name = resolved.mid(slash + 1);
    file->m_dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file->m_dirFd < 0) {
        if (file->m_refusal == Refusal::None) {
            file->m_refusal = Refusal::ReadOnly;
            file->m_refusalReason = QStringLiteral("its folder cannot be read: %1").arg(systemReason(errno));
        }
        return file;
    }
    if (file->m_refusal != Refusal::None)
        return file;
    // The new file is made in the folder, so the folder must take it.
    if (::faccessat(file->m_dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        file->m_refusal = Refusal::ReadOnly;
        file->m_refusalReason = QStringLiteral("its folder cannot be written to: %1").arg(systemReason(errno));
        return file;
    }
    // The lock is on the folder, not on the file: every save puts a new file in the old one's
    // place, and a lock on the old file would leave with it. The system drops it when the
    // process ends, however it ends, and the descriptor is not inherited by programs started
    // from here (O_CLOEXEC), so the lock lives exactly as long as this run.
    if (::flock(file->m_dirFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            file->m_refusal = Refusal::InUse;
            file->m_refusalReason = QStringLiteral("another process holds it for writing");
        }
        // Where the file system keeps no locks, this run writes unguarded, as before.
        return file;
    }
    removeLeftovers(file->m_dirFd, file->m_name);
    return file;
}

ReplaceableFile::~ReplaceableFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd); // and with it the lock
}

bool ReplaceableFile::sameFileAs(const ReplaceableFile &other) const
{
    struct stat mine, theirs;
    return ::fstat(m_fd, &mine) == 0 && ::fstat(other.m_fd, &theirs) == 0 && mine.st_dev == theirs.st_dev
        && mine.st_ino == theirs.st_ino;
}

qint64 ReplaceableFile::size() const
{
    struct stat st;
    return m_regular && ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
}

QByteArray ReplaceableFile::read(qint64 offset, qint64 length) const
{
    QByteArray bytes;
    if (!m_regular || offset < 0 || length <= 0)
        return bytes;
    bytes.resize(length);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

bool ReplaceableFile::replace(qint64 size, const std::function<void(qint64, QByteArray &)> &fill,
                              bool *replaced, QString *error)
{
    *replaced = false;
    struct stat st;
    if (!m_regular || m_dirFd < 0 || ::fstat(m_fd, &st) != 0) {
        *error = QStringLiteral("it cannot be replaced");
        return false;
    }
    if (st.st_nlink == 0) {
        *error = QStringLiteral("the file has been deleted since it was opened");
        return false;
    }

    QByteArray newName;
    int newFd = -1;
    for (int attempt = 0; newFd < 0 && attempt < 100; ++attempt) {
        newName = newFilePrefix(m_name)
            + QByteArray::number(QRandomGenerator::global()->generate() | 0x80000000u, 16) + NewFileSuffix;
        if (!mayChange())
            break;
        newFd = ::openat(m_dirFd, newName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (newFd < 0 && errno != EEXIST)
            break;
    }
    if (newFd < 0) {
        *error = systemReason(errno);
        return false;
    }

    // Past a file-size limit the system ends the process with a signal unless it is ignored;
    // ignored, the write fails like any other. Only for this save: programs started later
    // inherit what is set then.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    const auto fail = [&] {
        const int failure = errno;
        ::sigaction(SIGXFSZ, &previous, nullptr);
        ::close(newFd);
        ::unlinkat(m_dirFd, newName.constData(), 0);
        *error = systemReason(failure);
        return false;
    };

    constexpr qint64 PieceSize = 64 * 1024;
    QByteArray piece;
    for (qint64 offset = 0; offset < size; offset += piece.size()) {
        piece.resize(std::min(PieceSize, size - offset));
        fill(offset, piece);
        for (qint64 written = 0; written < piece.size();) {
            if (!mayChange())
                return fail();
            const ssize_t n = ::write(newFd, piece.constData() + written, size_t(piece.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail();
            written += n;
        }
    }
    // The owner only where the system lets this process keep it; the permissions always.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        if (::fchown(newFd, st.st_uid, st.st_gid) != 0 && ::fchown(newFd, uid_t(-1), st.st_gid) != 0) {
            // It belongs to this user from now on, with the same permissions.
        }
    }
    if (!mayChange() || ::fchmod(newFd, st.st_mode & 07777) != 0)
        return fail();
    // Some file systems have nothing to synchronise.
    if (!mayChange() || (::fsync(newFd) != 0 && errno != EINVAL))
        return fail();
    if (!mayChange() || ::renameat(m_dirFd, newName.constData(), m_dirFd, m_name.constData()) != 0)
        return fail();
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ::close(m_fd);
    m_fd = newFd;
    *replaced = true;
    // The rename is done; this makes it survive a power cut.
    if (!mayChange() || (::fsync(m_dirFd) != 0 && errno != EINVAL)) {
        *error = systemReason(errno);
        return false;
    }
    return true;
}

} // namespace host
