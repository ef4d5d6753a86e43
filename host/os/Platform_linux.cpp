#include "Platform.h"

// What only Linux has: its mount table and udev's labels for the drives, the types of the file
// systems the kernel makes up, pipe2, and the C library's heaps per thread.

#include "MountTable.h"
#include "Posix_p.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <linux/magic.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace host {

namespace {

// Volume labels as udev names them: /dev/disk/by-label/<label>, blanks and other bytes
// written as "\\xNN", each a link to its device.
QString labelOf(const QString &device, const QDir &byLabel)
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

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    // Mount tables are small; the bound keeps an odd file from being read without end.
    return file.open(QIODevice::ReadOnly) ? file.read(4 << 20) : QByteArray();
}

} // namespace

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

namespace {

bool madeUpByTheKernel(const struct statfs &fs)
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

} // namespace

namespace posix {

bool examineFileSystem(const char *path, bool *madeUp)
{
    struct statfs fs;
    if (::statfs(path, &fs) != 0)
        return false;
    *madeUp = madeUpByTheKernel(fs);
    return true;
}

bool examineFileSystem(int descriptor, bool *madeUp)
{
    struct statfs fs;
    if (::fstatfs(descriptor, &fs) != 0)
        return false;
    *madeUp = madeUpByTheKernel(fs);
    return true;
}

bool closeOnExecPipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

} // namespace posix

void useOneHeap()
{
#ifdef M_ARENA_MAX // glibc's; another C library has its own ways
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace host
