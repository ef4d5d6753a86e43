#include "RecordFile.h"
#include "Text.h"

#include <host/os/Names.h>
#include <host/os/Files.h>
#include <host/os/ReplaceableFile.h>
#include "RuntimeError.h"
#include "StorageWait.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace host {

namespace {

// One file, shared by every number open on it in this process.
struct Records {
    std::unique_ptr<ReplaceableFile> file;
    QString name;                      // its full name, for messages
    std::map<int, QByteArray> pending; // records put since the last flush, as stored
    QByteArray head;                   // the file's first bytes, read in one go at its open
    // Held by each call to storage on the file: one given up may still be running when the next
    // comes, which then waits for it as it waits for the storage itself.
    std::mutex busy;
};

// How much of a file its open reads, so that the records a program reads after it cost no
// further call to storage.
constexpr qint64 HeadLength = 64 * RecordLength;

WaitText readingText(const QString &name)
{
    return {.doing = QStringLiteral("Reading"), .path = name};
}

struct OpenFile {
    std::shared_ptr<Records> records;      // null when the open failed
    std::optional<RuntimeError> openError; // why it failed
};

constexpr int MaxFileNumber = 255;

std::map<qint16, OpenFile> &table()
{
    static std::map<qint16, OpenFile> files;
    return files;
}

OpenFile &lookUp(Integer fileNum)
{
    const auto found = table().find(fileNum.value());
    if (found == table().end())
        throw RuntimeError(err::BadFileNumber,
                           QStringLiteral("Bad file number: %1 is not open").arg(fileNum.value()));
    return found->second;
}

void requireRecord(int record)
{
    if (record < 1)
        throw RuntimeError(err::InvalidCall, QStringLiteral("Bad record number %1").arg(record));
}

// A file opened, locked and its first bytes read, or why not.
struct Opened {
    Result<std::unique_ptr<ReplaceableFile>> file;
    QByteArray head;
};

Failure cancelledOpen()
{
    return {err::DeviceUnavailable, QStringLiteral("the read was cancelled")};
}

Opened openHere(const QString &path)
{
    if (const Result<> regular = requireRegularOrNothing(path); !regular)
        return Opened{regular.failure(), {}};
    Opened opened{ReplaceableFile::open(path), {}};
    if (opened.file && (*opened.file)->isRegular())
        opened.head = (*opened.file)->read(0, HeadLength);
    return opened;
}

// What readAhead opened, for the Open of the same file that follows it.
struct OpenedAhead {
    QString name;
    Opened opened;
};

std::optional<OpenedAhead> &openedAhead()
{
    static std::optional<OpenedAhead> ahead;
    return ahead;
}

std::optional<Opened> takeOpenedAhead(const QString &name)
{
    std::optional<OpenedAhead> ahead = std::exchange(openedAhead(), std::nullopt);
    if (!ahead || ahead->name != name)
        return std::nullopt;
    return std::move(ahead->opened);
}

QString fullName(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

Integer FreeFile()
{
    for (qint16 n = 1; n <= MaxFileNumber; ++n)
        if (!table().count(n))
            return Integer(n);
    throw RuntimeError(err::TooManyFiles, QStringLiteral("Too many files are open"));
}

void Open(const QString &path, Integer fileNum)
{
    if (fileNum.value() < 1 || table().count(fileNum.value()))
        throw RuntimeError(err::BadFileNumber,
                           QStringLiteral("Bad file number: %1 cannot be opened").arg(fileNum.value()));
    const QString name = fullName(path);
    const auto failed = [&](const RuntimeError &error) {
        table()[fileNum.value()] = {nullptr, error};
        throw error;
    };
    // Only a regular file holds records: a pipe, a device or a file the system makes up would
    // take a save and keep nothing of it, or never answer. Examined before the open, since
    // opening some devices does something, and after it, in case the file was replaced. The
    // open, its lock and its first bytes are waited for as every call to storage is.
    const auto cannotOpen = [&](const Failure &failure) {
        failed(RuntimeError(failure.number, QStringLiteral("Cannot open \"%1\": %2").arg(isolated(name), failure.reason)));
    };
    std::optional<Opened> done = takeOpenedAhead(name);
    if (!done)
        done = waitForStorage<Opened>(readingText(name), [path](ReadProgress &) { return openHere(path); });
    if (!done)
        cannotOpen(cancelledOpen());
    Result<std::unique_ptr<ReplaceableFile>> &opened = done->file;
    if (!opened)
        cannotOpen(opened.failure());
    std::unique_ptr<ReplaceableFile> file = std::move(*opened);
    if (!file->isRegular())
        failed(RuntimeError(err::PathFileAccess,
                            QStringLiteral("Cannot open \"%1\": it is not a regular file").arg(isolated(name))));
    // A second number on a file already open here shares its records, and its writer lock.
    for (const auto &[number, open] : table()) {
        if (open.records && open.records->file->sameFileAs(*file)) {
            table()[fileNum.value()] = {open.records, std::nullopt};
            return;
        }
    }
    auto records = std::make_shared<Records>();
    records->file = std::move(file);
    records->name = name;
    records->head = std::move(done->head);
    table()[fileNum.value()] = {std::move(records), std::nullopt};
}

bool isOpen(Integer fileNum)
{
    return table().count(fileNum.value()) != 0;
}

namespace {

// A record's text: none where the record is cut short or its byte count is more than it holds.
QString recordText(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return QString();
    const qint16 length = qFromLittleEndian<qint16>(bytes.constData());
    if (length < 0 || length > MaxRecordText || bytes.size() < 2 + length)
        return QString();
    // Whatever the bytes, the text gives them back when it is saved: a path in bytes that are
    // not UTF-8 still names its file.
    return fromRecordBytes(bytes.mid(2, length));
}

} // namespace

QString Get(Integer fileNum, int record)
{
    requireRecord(record);
    OpenFile &open = lookUp(fileNum);
    if (!open.records)
        return QString();
    Records &records = *open.records;
    const auto put = records.pending.find(record);
    if (put != records.pending.end())
        return recordText(put->second);
    const qint64 offset = qint64(record - 1) * RecordLength;
    // The head holds every record that the file held at its open, or the file ends within it.
    if (offset + RecordLength <= HeadLength)
        return recordText(records.head.mid(offset, RecordLength));
    // The records are shared with the call, which a read given up leaves running.
    const std::shared_ptr<Records> shared = open.records;
    const std::optional<QByteArray> bytes = waitForStorage<QByteArray>(
        readingText(records.name), [shared, offset](ReadProgress &) {
            const std::lock_guard<std::mutex> lock(shared->busy);
            return shared->file->read(offset, RecordLength);
        });
    return bytes ? recordText(*bytes) : QString();
}

QString readAhead(const QString &path, int record)
{
    requireRecord(record);
    const QString name = fullName(path);
    openedAhead().reset(); // its lock is not to stand in the way of this open
    std::optional<Opened> opened =
        waitForStorage<Opened>(readingText(name), [path](ReadProgress &) { return openHere(path); });
    // Given up here, the file is given up for its Open too: the user is not asked twice.
    if (!opened)
        opened = Opened{cancelledOpen(), {}};
    const qint64 offset = qint64(record - 1) * RecordLength;
    const bool inHead = opened->file && offset + RecordLength <= HeadLength;
    const QString text = inHead ? recordText(opened->head.mid(offset, RecordLength)) : QString();
    openedAhead() = OpenedAhead{name, std::move(*opened)};
    return text;
}

void Put(Integer fileNum, int record, const QString &text)
{
    requireRecord(record);
    OpenFile &open = lookUp(fileNum);
    if (!open.records)
        throw *open.openError;
    Records &records = *open.records;
    if (records.file->refusal() != ReplaceableFile::Refusal::None)
        throw RuntimeError(err::PermissionDenied, QStringLiteral("Cannot write \"%1\": %2")
                                                      .arg(isolated(records.name), records.file->refusalReason()));
    // A device or a pipe has no places for records.
    if (!records.file->isRegular())
        throw RuntimeError(err::DeviceIO, QStringLiteral("Cannot write record %1 of \"%2\": it is not a "
                                                         "regular file, so it cannot hold records")
                                              .arg(QString::number(record), isolated(records.name)));
    bool encodable = false;
    const QByteArray bytes = toRecordBytes(text, &encodable);
    if (!encodable || bytes.size() > MaxRecordText)
        throw RuntimeError(err::BadRecordLength,
                           QStringLiteral("Record %1 cannot hold a text of %2 bytes").arg(record).arg(bytes.size()));
    QByteArray data(2, Qt::Uninitialized);
    qToLittleEndian<qint16>(qint16(bytes.size()), data.data());
    records.pending[record] = data + bytes;
}

void flush(Integer fileNum, GivingUp givingUp)
{
    OpenFile &open = lookUp(fileNum);
    if (!open.records)
        throw *open.openError;
    Records &records = *open.records;
    if (records.pending.empty())
        return;
    // The new file is the old one with each record's bytes written over it, as writing them in
    // place would leave it: the filler and whatever follows the records stay, and the file grows
    // only where a record reaches past its end (with zeros before it). What follows the last
    // record put is never read here.
    const std::map<int, QByteArray> pending = std::move(records.pending);
    records.pending.clear();
    qint64 changedEnd = 0;
    for (const auto &[record, data] : pending)
        changedEnd = std::max(changedEnd, qint64(record - 1) * RecordLength + data.size());
    // A save is waited for as every call to storage is. It may be given up only while the file
    // is still whole, and what it holds is its own: one given up ends on its own thread.
    struct Saved {
        Result<> result;
        bool replaced = false;
    };
    const std::shared_ptr<Records> shared = open.records;
    const std::optional<Saved> done = waitForStorage<Saved>(
        {.doing = QStringLiteral("Saving"), .path = records.name, .givingUp = givingUp},
        [shared, pending, changedEnd](ReadProgress &progress) {
            const std::lock_guard<std::mutex> lock(shared->busy);
            ReplaceableFile &file = *shared->file;
            const qint64 oldSize = file.size();
            const auto fill = [&](qint64 offset, QByteArray &piece) {
                const QByteArray old = file.read(offset, std::min<qint64>(piece.size(), oldSize - offset));
                std::memcpy(piece.data(), old.constData(), size_t(old.size()));
                std::memset(piece.data() + old.size(), 0, size_t(piece.size() - old.size()));
                for (const auto &[record, data] : pending) {
                    const qint64 start = qint64(record - 1) * RecordLength;
                    const qint64 from = std::max(start, offset);
                    const qint64 to = std::min(start + data.size(), offset + piece.size());
                    if (from < to)
                        std::memcpy(piece.data() + (from - offset), data.constData() + (from - start), size_t(to - from));
                }
            };
            Saved saved;
            saved.result = file.replace(std::max(oldSize, changedEnd), changedEnd, fill, &saved.replaced,
                                        [&progress] { return progress.commit(); });
            return saved;
        });
    if (!done)
        throw RuntimeError(err::DeviceIO, QStringLiteral("Cannot write \"%1\": the save was cancelled, and the file "
                                                         "is as it was")
                                              .arg(isolated(records.name)));
    if (done->replaced) {
        for (const auto &[record, data] : pending) {
            const qint64 start = qint64(record - 1) * RecordLength;
            if (start + data.size() > HeadLength)
                continue; // read from the file when asked for
            if (records.head.size() < start + data.size())
                records.head.append(QByteArray(start + data.size() - records.head.size(), '\0'));
            records.head.replace(start, data.size(), data);
        }
    }
    if (done->result)
        return;
    const Failure &failure = done->result.failure();
    if (done->replaced)
        throw RuntimeError(failure.number, QStringLiteral("\"%1\" was written, but the system could not confirm "
                                                          "that it reached the disk: %2")
                                               .arg(isolated(records.name), failure.reason));
    throw RuntimeError(failure.number, QStringLiteral("Cannot write \"%1\": %2").arg(isolated(records.name), failure.reason));
}

WriteRefusal writeRefused(Integer fileNum)
{
    const OpenFile &open = lookUp(fileNum);
    if (!open.records)
        return {};
    const ReplaceableFile &file = *open.records->file;
    switch (file.refusal()) {
    case ReplaceableFile::Refusal::ReadOnly:
        return {WriteRefusal::ReadOnly, open.records->name, file.refusalReason()};
    case ReplaceableFile::Refusal::InUse:
        return {WriteRefusal::InUse, open.records->name, file.refusalReason()};
    case ReplaceableFile::Refusal::None:
        break;
    }
    return {};
}

void Close(Integer fileNum)
{
    lookUp(fileNum);
    table().erase(fileNum.value());
}

void closeAll()
{
    table().clear();
    openedAhead().reset();
}

qsizetype recordTextLength(const QString &text)
{
    bool encodable = false;
    const QByteArray bytes = toRecordBytes(text, &encodable);
    return encodable ? bytes.size() : -1;
}

} // namespace host
