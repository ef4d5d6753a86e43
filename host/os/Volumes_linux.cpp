#include "Volumes.h"

// The drives of Linux: its mount table, read as a file manager's sidebar reads it, and the
// labels that udev gives the devices.

#include "MountTable.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <pwd.h>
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

} // namespace host
