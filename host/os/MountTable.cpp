/*
 * Decides which mounts are drives from plain mount table text. parseMountTable turns
 * /proc/self/mounts or fstab text into entries; drivesOf keeps the last mount at each mount point,
 * adds the fstab options for that point, passes each through isDrive, and sorts the result behind
 * "/". The helpers only test strings against fixed lists, so the rules can be checked on any
 * table.
 */
#include "MountTable.h"

#include "Names.h"
#include "Volumes.h"

#include <QHash>

#include <algorithm>

namespace host {

namespace {

// The rules follow the ones the desktop's own libraries use (GIO's "should display" test and
// the volume monitor's fstab options): kernel and system file systems never; system
// directories never; a person's places (removable media, /mnt, the home directory) and
// mount points marked user-mountable or "x-gvfs-show" yes; anything else no.

bool isSystemType(const QString &type)
{
    static const QStringList types = {
        "adfs",      "afs",        "auto",      "autofs",     "autofs4",    "binfmt_misc",
        "bpf",       "cgroup",     "cgroup2",   "configfs",   "cxfs",       "debugfs",
        "devfs",     "devpts",     "devtmpfs",  "ecryptfs",   "efivarfs",   "fdescfs",
        "fusectl",   "fuse.gvfsd-fuse", "fuse.portal", "gfs",  "gfs2",      "gpfs",
        "hugetlbfs", "kernfs",     "linprocfs", "linsysfs",   "lustre",     "lustre_lite",
        "mfs",       "mqueue",     "ncpfs",     "nfsd",       "nsfs",       "nullfs",
        "ocfs2",     "overlay",    "proc",      "procfs",     "pstore",     "ptyfs",
        "ramfs",     "rootfs",     "rpc_pipefs", "securityfs", "selinuxfs", "squashfs",
        "sysfs",     "tmpfs",      "tracefs",   "usbfs",
    };
    return types.contains(type);
}

bool isSystemDevice(const QString &device)
{
    static const QStringList devices = {"none", "sunrpc", "devpts", "nfsd", "/dev/loop", "/dev/vn"};
    return devices.contains(device);
}

bool isSystemPath(const QString &path)
{
    static const QStringList paths = {
        "/",          "/bin",        "/boot",     "/dev",       "/efi",      "/etc",
        "/home",      "/lib",        "/lib32",    "/lib64",     "/libexec",  "/live/cow",
        "/live/image", "/media",     "/mnt",      "/net",       "/opt",      "/proc",
        "/rescue",    "/root",       "/run",      "/sbin",      "/snap",     "/srv",
        "/sys",       "/tmp",        "/usr",      "/usr/local", "/var",      "/var/crash",
        "/var/lib",   "/var/local",  "/var/log",  "/var/log/audit", "/var/mail", "/var/run",
        "/var/tmp",
    };
    static const QStringList below = {"/boot/", "/dev/", "/proc/", "/sys/", "/snap/",
                                      "/var/lib/snapd/", "/var/lib/docker/", "/var/lib/containers/"};
    // A path on the first list is refused only when it matches exactly ("/home" but not
    // "/home/ann"). Everything below a path on the second list is refused, such as
    // "/var/lib/docker/overlay2/x".
    return paths.contains(path)
        || std::any_of(below.cbegin(), below.cend(), [&](const QString &p) { return path.startsWith(p); })
        || path.endsWith(QLatin1String("/.gvfs"));
}

// A mount somewhere below a hidden directory was put out of sight on purpose.
bool isBelowDotDirectory(const QString &path)
{
    // Any component that starts with a dot counts, e.g. "/home/ann/.local/share/x".
    return path.contains(QLatin1String("/."));
}

bool isPersonalPlace(const QString &path, const MountViewer &viewer)
{
    // Anything below /media or /mnt belongs to any viewer. Below /run/media, only the viewer's own
    // folder counts, e.g. "/run/media/ann/usb" for ann, unless the viewer is root.
    if (path.startsWith(QLatin1String("/media/")) || path.startsWith(QLatin1String("/mnt/")))
        return true;
    if (path.startsWith(QLatin1String("/run/media/")))
        return viewer.isRoot || path.startsWith(QStringLiteral("/run/media/%1/").arg(viewer.userName));
    // The trailing separator limits the match to places below home: for home "/home/ann" it
    // excludes home itself and also "/home/annex". A home that is empty or "/" has size 0 or 1 and
    // counts for nothing.
    const QString home = viewer.home.endsWith(QLatin1Char('/')) ? viewer.home : viewer.home + '/';
    return viewer.home.size() > 1 && path.startsWith(home);
}

bool isDrive(const MountEntry &mount, const QStringList &options, const MountViewer &viewer)
{
    // The order settles conflicts. A system type, a system device or x-gvfs-hide refuses a mount
    // even when x-gvfs-show is present, and x-gvfs-show admits even a system path or a path below
    // a dot directory.
    if (isSystemType(mount.type) || isSystemDevice(mount.device) || options.contains("x-gvfs-hide"))
        return false;
    if (options.contains("x-gvfs-show"))
        return true;
    if (isSystemPath(mount.mountPoint) || isBelowDotDirectory(mount.mountPoint))
        return false;
    return isPersonalPlace(mount.mountPoint, viewer) || options.contains("user")
        || options.contains("users");
}

// Decodes a backslash followed by three octal digits into one byte, e.g. "my\040disk":
// (0<<6)|(4<<3)|0 = 32, a space, giving "my disk". Any other backslash is copied as it is.
QByteArray unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype k) { return field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2)
            && isOctal(i + 3)) {
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

} // namespace

QList<MountEntry> parseMountTable(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        // simplified turns tabs and runs of blanks into single spaces, so the fields split on one
        // space; a blank escaped as \040 stays inside its field.
        const QList<QByteArray> fields = trimmed.simplified().split(' ');
        // A line needs a device, a mount point and a type; the options field may be absent.
        if (fields.size() < 3)
            continue;
        MountEntry entry;
        entry.device = nameFromBytes(unescape(fields[0]));
        entry.mountPoint = nameFromBytes(unescape(fields[1]));
        entry.type = QString::fromLatin1(fields[2]);
        if (fields.size() > 3)
            entry.options = QString::fromLatin1(fields[3]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Only absolute mount points are kept, which drops fstab swap lines whose second field is
        // "none".
        if (entry.mountPoint.startsWith(QLatin1Char('/')))
            entries.append(entry);
    }
    return entries;
}

QList<Volume> drivesOf(const QList<MountEntry> &mounted, const QList<MountEntry> &fstab,
                       const MountViewer &viewer)
{
    QHash<QString, QStringList> fstabOptions;
    for (const MountEntry &entry : fstab)
        fstabOptions[entry.mountPoint] += entry.options;
    // Of a mount point mounted over again, the last mount is the one seen there.
    QHash<QString, qsizetype> last;
    // Keeps the index of the last entry for each mount point: for /mnt/x at entries 2 and 5, only
    // 5 is kept.
    for (qsizetype i = 0; i < mounted.size(); ++i)
        last[mounted[i].mountPoint] = i;

    QList<Volume> drives = {{QStringLiteral("/"), QString()}};
    for (qsizetype i = 0; i < mounted.size(); ++i) {
        const MountEntry &mount = mounted[i];
        // Skips mounts hidden by a later one, and "/" itself, which already leads the list.
        if (last.value(mount.mountPoint) != i || mount.mountPoint == QLatin1String("/"))
            continue;
        // Adds the fstab options so that "user" or "x-gvfs-show" count even when only fstab
        // carries them.
        if (isDrive(mount, mount.options + fstabOptions.value(mount.mountPoint), viewer))
            drives.append({mount.mountPoint, QString()});
    }
    // Sorting from the second element keeps "/" first; the rest follow plain string order, e.g.
    // "/media/b" before "/mnt/a".
    std::sort(drives.begin() + 1, drives.end(),
              [](const Volume &a, const Volume &b) { return a.root < b.root; });
    return drives;
}

} // namespace host
