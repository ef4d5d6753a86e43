#pragma once

// What differs between operating systems, behind one header. Each system has one source file
// (Platform_unix.cpp here); nothing outside it asks which system it runs on.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class QFile;

namespace host {

// The separator that paths are built with and scanned for: "/" here, "\" on Windows.
QString Separator();

// File names are bytes. A name or path is carried in a QString decoded from UTF-8, each byte
// that is no part of a well-formed UTF-8 sequence held as the lone surrogate U+DC80..U+DCFF of
// the same low byte, so that encoding gives the very bytes back: two names that differ in their
// bytes stay two strings, and a path built from them reaches the system unchanged. Every call
// that hands a path to the system or takes a name from it goes through these two.
QString nameFromBytes(QByteArrayView bytes);
// The bytes of `name`. A surrogate that no decoding gives (unpaired, not U+DC80..U+DCFF) is
// written as UTF-8 would write its code point; `exact`, when given, is false then, and also
// when the bytes would decode to another string (escaped bytes that form a UTF-8 sequence).
QByteArray nameToBytes(const QString &name, bool *exact = nullptr);

// `name` as it can be shown and matched as text: each byte that was no UTF-8 as U+FFFD.
QString shownName(const QString &name);

// Record texts are stored as the bytes of file names are, so that any path the file system
// hands out round-trips byte for byte. `ok` is false when the text would not come back as it
// is.
QByteArray toRecordBytes(const QString &text, bool *ok);
QString fromRecordBytes(const QByteArray &bytes);

// The process's current directory, or false and why not.
bool currentDirectory(QString *path, QString *reason);

// Opens the file at `path` for reading, links followed, only when it is a regular file, and
// never waits on a pipe or a device. Returns the descriptor and the file's size, or -1 and
// why not in `reason`, with `missing` set when nothing is there.
int openRegularFile(const QString &path, qint64 *size, QString *reason, bool *missing);
// Reads up to `size` bytes at `offset` of an open file; returns how many, or -1.
qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size);
void closeFile(int descriptor);

// Why the file at `path` cannot hold records although it exists: it is a directory or another
// thing that is no regular file (links followed). Empty when it is one, or missing.
QString notARegularFile(const QString &path);
// The same for a file already open.
QString notARegularFile(int descriptor);

// Hands everything written to `file` to the disk before returning. Fails when the file has
// lost its name since it was opened, as nothing written to it would be kept.
bool syncToDisk(QFile &file, QString *error);

struct Volume {
    QString root;
    QString label;
};

// The mounted volumes with real file systems, the root volume first.
QList<Volume> mountedVolumes();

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
