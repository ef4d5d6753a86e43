#pragma once

// The settings file's save, all or nothing: ReplaceableFile.cpp holds its algorithm, once for
// every system, over the primitives of ReplaceableFile_p.h.

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace host {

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
    // `changed` tells whether the new bytes reached the file all the same, as a new file or in
    // place (only the last step, making them durable, can fail after that). `mayChange`, when given, is asked just
    // before the file's first change: false leaves it as it was and the save is cancelled.
    using MayChange = std::function<bool()>;
    Result<> replace(qint64 size, qint64 changedEnd, const Fill &fill, bool *changed,
                     const MayChange &mayChange = {});

private:
    ReplaceableFile();
    void refuse(Refusal refusal, const QString &reason);
    void claimWriting();
    void removeLeftovers();
    Result<> createNewFile();
    Result<> writeNewFile(qint64 size, qint64 changedEnd, const Fill &fill);
    Result<> writeInPlace(qint64 changedEnd, const Fill &fill, bool *changed, const MayChange &mayChange);

    std::unique_ptr<sys::HeldFile, sys::ReleaseHeldFile> m_held;
    std::atomic<bool> m_regular = false; // a save given up may still be ending on its own thread
    bool m_folderOpen = false; // only a file whose folder is open can be replaced in it
    Refusal m_refusal = Refusal::None;
    QString m_refusalReason;
};

} // namespace host
