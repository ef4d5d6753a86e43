#pragma once

// What differs between operating systems, behind one header. Each system has one source file
// (Platform_unix.cpp here); nothing outside it asks which system it runs on.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace host {

// The separator that paths are built with and scanned for: "/" here, "\" on Windows.
QString Separator();

// Record texts are stored in the system's 8-bit encoding of file names, so that any path the
// file system hands out round-trips byte for byte. `ok` is false when a character has no
// encoding there.
QByteArray toRecordBytes(const QString &text, bool *ok);
QString fromRecordBytes(const QByteArray &bytes);

// A file that is read in place and written only as a whole: a new copy is written beside it,
// handed to the disk and renamed over it, so that its name holds either the old content or
// the new one, whatever fails and whenever the process dies. The first process to open a file
// in a folder holds that folder's writer lock until it closes the file (or dies); any other
// process reads the file but does not replace it.
class ReplaceableFile {
public:
    enum class Refusal { None, ReadOnly, InUse };

    // Opens `path`, creating it empty when it is missing. On failure returns null and fills
    // `errorNumber` (one of host::err) and `reason`.
    static std::unique_ptr<ReplaceableFile> open(const QString &path, int *errorNumber, QString *reason);
    ~ReplaceableFile();
    ReplaceableFile(const ReplaceableFile &) = delete;
    ReplaceableFile &operator=(const ReplaceableFile &) = delete;

    bool isRegular() const { return m_regular; }
    bool sameFileAs(const ReplaceableFile &other) const;
    // Why this process will not replace the file, with the system's reason.
    Refusal refusal() const { return m_refusal; }
    QString refusalReason() const { return m_refusalReason; }

    qint64 size() const;
    // Up to `length` bytes from `offset`; fewer where the file ends.
    QByteArray read(qint64 offset, qint64 length) const;

    // Writes a new file of `size` bytes, which `fill` hands over piece by piece (a piece is
    // given its offset and is resized to its length before the call), and puts it in the
    // place of this one: the name, or the file a link by that name points to, keeps its
    // permissions. From then on reads see the new file. On failure says why in `error`;
    // `replaced` tells whether the new file took the name all the same (only the last step,
    // making the rename itself durable, can fail after that).
    bool replace(qint64 size, const std::function<void(qint64 offset, QByteArray &piece)> &fill,
                 bool *replaced, QString *error);

private:
    ReplaceableFile() = default;

    int m_fd = -1;     // the file as it is now
    int m_dirFd = -1;  // the folder it is replaced in, which holds the writer lock
    QByteArray m_name; // its name in that folder, links resolved
    bool m_regular = false;
    Refusal m_refusal = Refusal::None;
    QString m_refusalReason;
};

// For tests: while an object lives, the `nth` change that ReplaceableFile::replace makes to the
// disk (creating the new file, each write, setting its permissions, each flush to the disk,
// the rename) fails with the system error `error`.
class ScopedDiskFault {
public:
    ScopedDiskFault(int nth, int error);
    ~ScopedDiskFault();
    ScopedDiskFault(const ScopedDiskFault &) = delete;
    ScopedDiskFault &operator=(const ScopedDiskFault &) = delete;
    // How many changes have been made since this object was created.
    int changesMade() const;
};

struct Volume {
    QString root;
    QString label;
};

// The drives: "/" first, then the volumes a file manager's sidebar would show (see MountTable.h).
QList<Volume> mountedVolumes();

// What tells one state of a directory's entries from another: the directory itself and the
// times its entries last changed (nanoseconds since 1970). Equal stamps prove nothing about a
// directory changed within the last few seconds (see DirectoryReader).
struct DirectoryStamp {
    qint64 device = -1;
    qint64 inode = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool sameAs(const DirectoryStamp &other) const
    {
        return device == other.device && inode == other.inode && modifiedNs == other.modifiedNs
            && changedNs == other.changedNs;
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
