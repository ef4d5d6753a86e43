#include "Platform.h"

#include "MountTable.h"

#include <host/runtime/RuntimeError.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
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

} // namespace host
