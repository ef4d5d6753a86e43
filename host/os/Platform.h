#pragma once

// What differs between operating systems, behind one header. Each system has one source file
// (Platform_unix.cpp here); nothing outside it asks which system it runs on.

#include <QList>
#include <QString>
#include <QStringList>

class QFile;

namespace host {

// The separator that paths are built with and scanned for: "/" here, "\" on Windows.
QString Separator();

// Record texts are stored in the system's 8-bit encoding of file names, so that any path the
// file system hands out round-trips byte for byte. `ok` is false when a character has no
// encoding there.
QByteArray toRecordBytes(const QString &text, bool *ok);
QString fromRecordBytes(const QByteArray &bytes);

// Hands everything written to `file` to the disk before returning. Fails when the file has
// lost its name since it was opened, as nothing written to it would be kept.
bool syncToDisk(QFile &file, QString *error);

struct Volume {
    QString root;
    QString label;
};

// The mounted volumes with real file systems, the root volume first.
QList<Volume> mountedVolumes();

// How the drive list shows a volume.
QString volumeText(const Volume &volume);

// What tells one state of a directory's entries from another: the directory itself and the
// times its entries last changed. A directory changed within the last few seconds is not
// settled: its time stamp may not yet show a change made in the same tick of the file
// system's clock, so two stamps of it prove nothing.
struct DirectoryStamp {
    qint64 device = -1;
    qint64 inode = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool settled = false;

    bool sameAs(const DirectoryStamp &other) const
    {
        return settled && other.settled && device == other.device && inode == other.inode
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

// False when the directory cannot be examined.
bool stampDirectory(const QString &path, DirectoryStamp *stamp);

struct DirectoryEntries {
    QStringList files;
    QStringList directories;
    DirectoryStamp stamp; // taken before the first name is read
};

// Reads the names of the files and subdirectories in `path` in one pass, hidden ones left out.
// On failure returns false and fills `errorNumber` (one of host::err) and `reason`.
bool readDirectory(const QString &path, DirectoryEntries *entries, int *errorNumber, QString *reason);

// Starts `program` (a name found on PATH) detached from this process, with `arguments`
// passed as they are: no shell sees them. `windowStyle` is a hint that only some systems can
// honour. On failure returns false and says why in `error`.
bool startDetached(const QString &program, const QStringList &arguments, int windowStyle,
                   QString *error);

} // namespace host
