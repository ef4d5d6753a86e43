#include "Platform.h"

#include <host/runtime/RuntimeError.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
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

} // namespace host
