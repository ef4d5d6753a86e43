#pragma once

// What differs between operating systems, behind one header; nothing outside host/os asks which
// system it runs on. The algorithms are written once (ReplaceableFile.cpp, Platform.cpp) over
// small primitives that each system supplies: Platform_posix.cpp and ReplaceableFile_posix.cpp
// for any POSIX system, Platform_linux.cpp for what only Linux has (its mount table, file-system
// types, labels), Platform_windows.cpp and ReplaceableFile_windows.cpp for Windows. A call that
// can fail returns a Result (Result.h).

#include "NameBlock.h"
#include "Result.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace host {

// The separator that paths are built with and scanned for: "/" here, "\" on Windows.
QString separator();

// How the file system compares names: exactly here, without regard to case on Windows, where
// "c:\roms" and "C:\ROMS" are one folder.
Qt::CaseSensitivity namesCase();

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

// The process's current directory. Fails with err::PathNotFound and a whole sentence.
Result<QString> currentDirectory();

struct ReadableFile {
    int descriptor = -1;
    qint64 size = 0;
};

// Opens the file at `path` for reading, links followed, only when it is a regular file, and
// never waits on a pipe or a device. Fails with err::FileNotFound when nothing is there, else
// with err::PathFileAccess.
Result<ReadableFile> openRegularFile(const QString &path);
// Reads up to `size` bytes at `offset` of an open file; returns how many, or -1.
qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size);
void closeFile(int descriptor);

// Fails with err::PathFileAccess, and what it is, when something that is no regular file is at
// `path` (links followed): a directory, a pipe, a device, a file the system makes up. Nothing
// there, or nothing that can be examined, is left to whoever opens it.
Result<> requireRegularOrNothing(const QString &path);

namespace sys {
struct HeldFile; // each system's own: what holds the file, its folder and the writer lock
struct ReleaseHeldFile {
    void operator()(HeldFile *held) const;
};
} // namespace sys

// A file that is read in place and saved all or nothing where that keeps what makes it the
// user's: a new copy is written beside it, handed to the disk and renamed over it, so that its
// name holds either the old content or the new one, whatever fails and whenever the process
// dies. Where a copy cannot keep it (a second hard link, an owner or group this process cannot
// give, a folder that takes no new file), the changed bytes are written over the old ones in one
// write and flushed to the disk instead. The first process to open a file in a folder holds
// that folder's writer lock until it closes the file (or dies); any other process reads the
// file but does not replace it.
class ReplaceableFile {
public:
    enum class Refusal { None, ReadOnly, InUse };
    // Hands over the new file's bytes piece by piece: a piece is given its offset and is resized
    // to its length before the call.
    using Fill = std::function<void(qint64 offset, QByteArray &piece)>;

    // Opens `path`, creating it empty when it is missing.
    static Result<std::unique_ptr<ReplaceableFile>> open(const QString &path);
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

    // Saves the file as `size` bytes, of which those from `changedEnd` on are the file's own
    // and those before it come from `fill`: as a new file that takes the place of this one, its
    // owner, group and permissions kept, or in place (see above). From then on reads see the
    // new bytes. Whether a save can be made is asked here, each time. Fails with err::DeviceIO;
    // `replaced` tells whether the new bytes took the file's place all the same (only the last
    // step, making them durable, can fail after that).
    Result<> replace(qint64 size, qint64 changedEnd, const Fill &fill, bool *replaced);

private:
    ReplaceableFile();
    void refuse(Refusal refusal, const QString &reason);
    void claimWriting();
    void removeLeftovers();
    Result<> createNewFile();
    Result<> writeNewFile(qint64 size, qint64 changedEnd, const Fill &fill);
    Result<> writeInPlace(qint64 changedEnd, const Fill &fill, bool *replaced);

    std::unique_ptr<sys::HeldFile, sys::ReleaseHeldFile> m_held;
    bool m_regular = false;
    bool m_folderOpen = false; // only a file whose folder is open can be replaced in it
    Refusal m_refusal = Refusal::None;
    QString m_refusalReason;
};

// For tests: while an object lives, the `nth` change that ReplaceableFile::replace makes to the
// disk (creating the new file, each write, copying the bytes past the changed ones, setting its
// permissions, each flush to the disk, the rename; in place, each write and the flush) fails
// with the system error `error`.
class ScopedDiskFault {
public:
    ScopedDiskFault(int nth, int error);
    ~ScopedDiskFault();
    ScopedDiskFault(const ScopedDiskFault &) = delete;
    ScopedDiskFault &operator=(const ScopedDiskFault &) = delete;
    // How many changes have been made since this object was created.
    int changesMade() const;

    // Counts one change to the disk: the system error it is to fail with, 0 when it may go on.
    static int failureOfNextChange();
};

struct Volume {
    QString root;
    QString label;
};

// The drives: "/" first, then the volumes a file manager's sidebar would show (see MountTable.h).
QList<Volume> mountedVolumes();

// How the drive list shows a volume.
QString volumeText(const Volume &volume);

// What a read of a directory shares with a thread that waits for it: the count of names read
// so far, and a request to give up, which the read heeds before each further name.
struct ReadProgress {
    std::atomic<qint64> names{0};
    std::atomic<bool> cancelled{false};
};

// Fails unless `path` names a directory that can be examined (links followed).
Result<> checkDirectory(const QString &path);

struct DirectoryEntries {
    NameBlock files; // in the order read
    QStringList directories;
};

// Reads the names of the files and subdirectories in `path` in one pass, hidden ones left out.
// It opens the directory once and reads it; an entry is examined on its own only where the
// directory does not tell its type, or where it is a link. `progress`, when given, is kept
// current and can end the read early, as a failure.
Result<DirectoryEntries> readDirectory(const QString &path, ReadProgress *progress = nullptr);

// Called first thing in main: every thread allocates from the one heap the window's thread
// uses. The launcher's only other thread reads directories, whose names the window's thread
// then keeps; a heap of its own made each read fault in fresh pages (a read a tenth slower)
// and kept them resident after (2.4 MiB more at the peak of a 100,000-file start-up).
void useOneHeap();

// From now on, the signals by which a desktop session ends a process (SIGTERM, SIGHUP, SIGINT)
// call `ended` in the event loop instead of ending it, once, for as long as `context` lives;
// further signals meanwhile cut short nothing that runs. Nothing where the session's end
// arrives as Qt's commit-data request alone (Windows). Once per process.
void onEndSignals(QObject *context, const std::function<void()> &ended);

// Starts `program` (a name found on PATH) detached from this process, with `arguments`
// passed as they are: no shell sees them. `windowStyle` is a hint that only some systems can
// honour. Fails with err::FileNotFound.
Result<> startDetached(const QString &program, const QStringList &arguments, int windowStyle);

} // namespace host
