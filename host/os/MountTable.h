#pragma once

// Which mounted file systems are drives: the places a desktop's file manager lists in its
// sidebar, decided from mount table lines so that the rules can be checked on any table.

#include "Volumes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace host {

// One line of a mount table in the format of /proc/self/mounts and /etc/fstab.
struct MountEntry {
    QString device;
    QString mountPoint;
    QString type;
    QStringList options;
};

// The entries of a mount table, its octal escapes ("\040" for a blank) decoded; comments,
// blank and malformed lines are skipped.
QList<MountEntry> parseMountTable(const QByteArray &text);

// Who looks at the drives: mounts of other users under /run/media are not theirs.
struct MountViewer {
    QString home;
    QString userName;
    bool isRoot = false;
};

// The drives among `mounted`, "/" first, then the rest by mount point; a mount point mounted
// twice counts once. `fstab` lends a mount point the options that only it carries ("user",
// "x-gvfs-show"). Labels are left empty.
QList<Volume> drivesOf(const QList<MountEntry> &mounted, const QList<MountEntry> &fstab,
                       const MountViewer &viewer);

} // namespace host
