#include "Platform.h"

#include "MountTable.h"

#include <host/runtime/RuntimeError.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

QString Separator()
{
    return QStringLiteral("/");
}

QByteArray toRecordBytes(const QString &text, bool *ok)
{
    const QByteArray bytes = QFile::encodeName(text);
    *ok = QFile::decodeName(bytes) == text;
    return bytes;
}

QString fromRecordBytes(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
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

// Every 8-bit encoding of file names agrees with ASCII, and ASCII names, nearly all of them,
// decode several times faster as Latin-1 than through the general decoder.
static QString decodeFileName(const char *name)
{
    unsigned char high = 0;
    size_t length = 0;
    for (; name[length]; ++length)
        high |= static_cast<unsigned char>(name[length]);
    return high < 0x80 ? QString::fromLatin1(name, qsizetype(length)) : QFile::decodeName(name);
}

static DirectoryStamp stampOf(const struct stat &st)
{
    DirectoryStamp stamp;
    stamp.device = qint64(st.st_dev);
    stamp.inode = qint64(st.st_ino);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return stamp;
}

bool stampDirectory(const QString &path, DirectoryStamp *stamp)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *stamp = stampOf(st);
    return true;
}

bool readDirectory(const QString &path, DirectoryEntries *entries, int *errorNumber, QString *reason)
{
    const QByteArray encodedPath = QFile::encodeName(path);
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
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isDir = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Only links and file systems without types cost a stat; links are followed.
            struct stat st;
            if (::fstatat(dirFd, entry->d_name, &st, 0) != 0)
                continue;
            isDir = S_ISDIR(st.st_mode);
            isFile = S_ISREG(st.st_mode);
        }
        if (isFile || isDir)
            (isDir ? entries->directories : entries->files).append(decodeFileName(entry->d_name));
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

bool startDetached(const QString &program, const QStringList &arguments, int /*windowStyle*/,
                   QString *error)
{
    // Resolving here, not in the child, lets the message tell "missing" from "not runnable".
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        const QStringList pathDirs =
            qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const bool present = std::any_of(pathDirs.cbegin(), pathDirs.cend(), [&](const QString &d) {
            return QFileInfo(QDir(d).filePath(program)).isFile();
        });
        *error = present ? QStringLiteral("it is on PATH but cannot be executed")
                         : QStringLiteral("it was not found on PATH");
        return false;
    }
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        *error = process.errorString();
        return false;
    }
    return true;
}

// Files replaced whole.

namespace {

struct DiskFault {
    bool active = false;
    int nth = 0;
    int error = 0;
    int made = 0;
};

DiskFault &diskFault()
{
    static DiskFault fault;
    return fault;
}

// Counts one change to the disk; false, with errno set, when a test has it fail.
bool mayChange()
{
    DiskFault &fault = diskFault();
    if (fault.active && ++fault.made == fault.nth) {
        errno = fault.error;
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

ScopedDiskFault::ScopedDiskFault(int nth, int error)
{
    diskFault() = {true, nth, error, 0};
}

ScopedDiskFault::~ScopedDiskFault()
{
    diskFault() = {};
}

int ScopedDiskFault::changesMade() const
{
    return diskFault().made;
}

std::unique_ptr<ReplaceableFile> ReplaceableFile::open(const QString &path, int *errorNumber, QString *reason)
{
    const QByteArray encoded = QFile::encodeName(path);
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
