#include "ReplaceableFile.h"

// The all-or-nothing save, once for every system: the order of its steps, the name of the new
// file, the pieces it is written in and what each failure says; and, where a new copy renamed
// over the file would lose its links, owner or permissions, the same file written in place,
// the old bytes put back if the write fails. Each step that touches the disk is a primitive of
// ReplaceableFile_p.h, which each system defines in its own file.

#include "ErrorNumbers.h"
#include "Names.h"
#include "ReplaceableFile_p.h"
#include "DiskFaults.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Runs `step`, one change to the disk, unless a test has that change fail.
template <typename Step>
auto change(Step step) -> decltype(step())
{
    if (const int failure = diskFaultOfNextChange())
        return Failure{err::DeviceIO, QString::fromLocal8Bit(std::strerror(failure))};
    return step();
}

Failure cannotReplace(const QString &why)
{
    return {err::DeviceIO, why};
}

Failure cancelled()
{
    return Failure{err::DeviceIO, QStringLiteral("the save was cancelled, and the file is as it was")};
}

// What a save in progress is written to, beside the file it replaces: the file's name, cut
// where a longer one would leave no room for the rest within the system's limit, then ".new".
// Hidden, so that neither list shows it, and one name, so that the next writer removes what a
// crash left by that name alone, without listing the folder. Only the holder of the writer
// lock saves, so no other save uses it meanwhile; where no lock was to be had, a name taken
// is passed over for one with eight random hexadecimal digits before ".new".
QString newFileName(const QString &name, bool random)
{
    QString prefix = QLatin1Char('.') + sys::cutName(name, 200) + QLatin1Char('.');
    // The top bit set, a number always has all eight digits.
    if (random)
        prefix += QString::number(QRandomGenerator::global()->generate() | 0x80000000u, 16) + QLatin1Char('.');
    return prefix + QStringLiteral("new");
}

} // namespace

ReplaceableFile::ReplaceableFile() : m_held(sys::newHeldFile())
{
}

ReplaceableFile::~ReplaceableFile() = default;

Result<std::unique_ptr<ReplaceableFile>> ReplaceableFile::open(const QString &path)
{
    if (const auto refused = refuseNul(path, err::PathFileAccess))
        return *refused;
    std::unique_ptr<ReplaceableFile> file(new ReplaceableFile);
    const Result<sys::OpenedFile> opened = sys::openFile(*file->m_held, path);
    if (!opened)
        return opened.failure();
    file->m_regular = opened->regular;
    if (!opened->readOnly.isEmpty())
        file->refuse(Refusal::ReadOnly, opened->readOnly);
    if (!file->m_regular)
        return file; // it holds no records, so it is never replaced
    file->claimWriting();
    if (file->m_refusal != Refusal::None)
        sys::letGo(*file->m_held);
    return file;
}

void ReplaceableFile::refuse(Refusal refusal, const QString &reason)
{
    m_refusal = refusal;
    m_refusalReason = reason;
}

// Makes this process the file's one writer, or says why it is not.
void ReplaceableFile::claimWriting()
{
    // A link stays a link: the file it points to is the one replaced, in its own folder.
    if (const Result<> folder = sys::openFolder(*m_held); !folder) {
        if (m_refusal == Refusal::None)
            refuse(Refusal::ReadOnly, QStringLiteral("its folder cannot be read: %1").arg(folder.failure().reason));
        return;
    }
    m_folderOpen = true;
    if (m_refusal != Refusal::None)
        return;
    // A folder that takes no new file only makes the saves go in place, and whether a save can
    // be made at all is asked when it is made. The lock is on the folder, not on the file: a
    // save may put a new file in the old one's place, and a lock on the old file would leave
    // with it.
    switch (sys::lockFolder(*m_held)) {
    case sys::Lock::Taken:
        removeLeftovers();
        break;
    case sys::Lock::HeldElsewhere:
        refuse(Refusal::InUse, QStringLiteral("another process holds it for writing"));
        break;
    case sys::Lock::Unavailable:
        break; // no lock to be had: this run writes without one
    }
}

// Files that a save interrupted by a crash left beside the file. Only the holder of the writer
// lock calls this, so no save is in progress.
void ReplaceableFile::removeLeftovers()
{
    sys::removeLeftover(*m_held, newFileName(sys::heldName(*m_held), false));
}

bool ReplaceableFile::sameFileAs(const ReplaceableFile &other) const
{
    return sys::sameFile(*m_held, *other.m_held);
}

qint64 ReplaceableFile::size() const
{
    return m_regular ? sys::fileSize(*m_held) : 0;
}

QByteArray ReplaceableFile::read(qint64 offset, qint64 length) const
{
    QByteArray bytes;
    if (!m_regular || offset < 0 || length <= 0)
        return bytes;
    bytes.resize(length);
    qint64 done = 0;
    while (done < length) {
        const qint64 n = sys::readAt(*m_held, offset + done, bytes.data() + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

Result<> ReplaceableFile::replace(qint64 size, qint64 changedEnd, const Fill &fill, bool *changed,
                                  const MayChange &mayChange)
{
    *changed = false;
    const Result<bool> deleted = m_regular && m_folderOpen ? sys::isDeleted(*m_held) : Result<bool>(Failure{});
    if (!deleted)
        return cannotReplace(QStringLiteral("it cannot be replaced"));
    if (*deleted)
        return cannotReplace(QStringLiteral("the file has been deleted since it was opened"));
    if (Result<> writable = sys::checkWritable(*m_held); !writable)
        return cannotReplace(writable.failure().reason);
    changedEnd = std::min(changedEnd, size);
    const Result<bool> inPlace = sys::mustWriteInPlace(*m_held);
    if (!inPlace)
        return inPlace.failure();
    if (*inPlace)
        return writeInPlace(changedEnd, fill, changed, mayChange);
    if (Result<> created = createNewFile(); !created)
        return created;
    if (Result<> written = writeNewFile(size, changedEnd, fill); !written) {
        sys::discardNewFile(*m_held);
        return written;
    }
    if (mayChange && !mayChange()) {
        sys::discardNewFile(*m_held);
        return cancelled();
    }
    const Result<> renamed = change([&] { return sys::renameNewFileOver(*m_held); });
    m_regular = m_regular && sys::holdsFile(*m_held); // gone meanwhile: nothing to read or replace
    if (!renamed) {
        sys::discardNewFile(*m_held);
        return renamed;
    }
    *changed = true;
    return change([&] { return sys::flushRename(*m_held); });
}

// Writes the changed bytes over the old ones, in one write where the system takes it whole.
// Bytes past `changedEnd` are the file's own and are not touched. A write that fails halfway
// puts the old bytes back, so that a failure leaves the file as it was.
Result<> ReplaceableFile::writeInPlace(qint64 changedEnd, const Fill &fill, bool *changed, const MayChange &mayChange)
{
    QByteArray bytes(changedEnd, Qt::Uninitialized);
    fill(0, bytes);
    const QByteArray old = read(0, changedEnd);
    if (mayChange && !mayChange())
        return cancelled();
    const auto writeAll = [&](const QByteArray &data) -> Result<> {
        for (qint64 written = 0; written < data.size();) {
            const Result<qint64> n = change([&]() -> Result<qint64> {
                return sys::writeInPlace(*m_held, written, data.constData() + written, data.size() - written);
            });
            if (!n)
                return n.failure();
            written += *n;
        }
        return {};
    };
    if (Result<> written = writeAll(bytes); !written) {
        if (!old.isEmpty() && writeAll(old) && change([&] { return sys::flushInPlace(*m_held); }))
            return written;
        return cannotReplace(QStringLiteral("%1; the file may be left part written").arg(written.failure().reason));
    }
    *changed = true;
    return change([&] { return sys::flushInPlace(*m_held); });
}

// A new file of a name that no other file beside this one has.
Result<> ReplaceableFile::createNewFile()
{
    const QString name = sys::heldName(*m_held);
    Result<> created = Failure{};
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = change([&] { return sys::createNewFile(*m_held, newFileName(name, attempt > 0)); });
        if (created || created.failure().number != err::FileAlreadyExists)
            return created;
    }
    return cannotReplace(created.failure().reason);
}

// The new file's bytes, its owner and permissions, and all of it on the disk. What follows
// `changedEnd` is copied from the old file as it lies on the disk, holes and all.
Result<> ReplaceableFile::writeNewFile(qint64 size, qint64 changedEnd, const Fill &fill)
{
    constexpr qint64 PieceSize = 64 * 1024;
    QByteArray piece;
    for (qint64 offset = 0; offset < changedEnd; offset += piece.size()) {
        piece.resize(std::min(PieceSize, changedEnd - offset));
        fill(offset, piece);
        for (qint64 written = 0; written < piece.size();) {
            const Result<qint64> n = change([&]() -> Result<qint64> {
                return sys::writeNewFile(*m_held, piece.constData() + written, piece.size() - written);
            });
            if (!n)
                return n.failure();
            written += *n;
        }
    }
    if (changedEnd < size)
        if (Result<> copied = change([&] { return sys::copyToNewFile(*m_held, changedEnd, size); }); !copied)
            return copied;
    if (Result<> mode = change([&] { return sys::copyModeToNewFile(*m_held); }); !mode)
        return mode;
    return change([&] { return sys::flushNewFile(*m_held); });
}

} // namespace host
