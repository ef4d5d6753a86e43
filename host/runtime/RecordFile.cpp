#include "RecordFile.h"

#include "RuntimeError.h"
#include "Text.h"

#include <host/os/Files.h>
#include <host/os/Names.h>
#include <host/os/ReplaceableFile.h>

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace host {

namespace {

constexpr int MaxFileNumber = 255;
// How much of a file its open reads, so that the records a program reads after it cost no
// further call to storage.
constexpr qint64 HeadLength = 64 * RecordLength;

qint64 offsetOf(int record)
{
    return qint64(record - 1) * RecordLength;
}

void requireRecord(int record)
{
    if (record < 1)
        throw RuntimeError(err::InvalidCall, QStringLiteral("Bad record number %1").arg(record));
}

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

// Record `record` as the file's first bytes hold it, or none when they cannot tell: the head
// holds every record that the file held at its open, or the file ends within it.
std::optional<QString> recordInHead(const QByteArray &head, int record)
{
    const qint64 offset = offsetOf(record);
    if (offset + RecordLength > HeadLength)
        return std::nullopt;
    return recordText(head.mid(offset, RecordLength));
}

QString fullName(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

WaitTerms reading(const QString &name)
{
    return {.doing = QStringLiteral("Reading"), .path = name};
}

Failure cancelledOpen()
{
    return {err::DeviceUnavailable, QStringLiteral("the read was cancelled")};
}

} // namespace

// One open file, shared by every number open on it in this run.
class RecordFile {
public:
    RecordFile(std::unique_ptr<ReplaceableFile> file, QString name, QByteArray head)
        : m_file(std::move(file)), m_name(std::move(name)), m_head(std::move(head))
    {
    }

    ReplaceableFile &file() { return *m_file; }
    const ReplaceableFile &file() const { return *m_file; }
    const QString &name() const { return m_name; }
    std::map<int, QByteArray> &pending() { return m_pending; }
    const QByteArray &head() const { return m_head; }
    // Held by each call to storage on the file: one given up may still be running when the next
    // comes, which then waits for it as it waits for the storage itself.
    std::mutex &busy() { return m_busy; }

    // The records put have reached the file: the head shows them from now on.
    void putInHead(const std::map<int, QByteArray> &records)
    {
        for (const auto &[record, data] : records) {
            const qint64 start = offsetOf(record);
            if (start + data.size() > HeadLength)
                continue; // read from the file when asked for
            if (m_head.size() < start + data.size())
                m_head.append(QByteArray(start + data.size() - m_head.size(), '\0'));
            m_head.replace(start, data.size(), data);
        }
    }

private:
    std::unique_ptr<ReplaceableFile> m_file;
    QString m_name;                      // its full name, for messages
    std::map<int, QByteArray> m_pending; // records put since the last flush, as stored
    QByteArray m_head;                   // the file's first bytes, read in one go at its open
    std::mutex m_busy;
};

// A file opened, locked and its first bytes read, or why not.
struct FileOpenedAhead::Opening {
    QString name;
    Result<std::unique_ptr<ReplaceableFile>> file;
    QByteArray head;
};

FileOpenedAhead::FileOpenedAhead() = default;
FileOpenedAhead::~FileOpenedAhead() = default;
FileOpenedAhead::FileOpenedAhead(FileOpenedAhead &&) noexcept = default;
FileOpenedAhead &FileOpenedAhead::operator=(FileOpenedAhead &&) noexcept = default;

QString FileOpenedAhead::record(int record) const
{
    requireRecord(record);
    if (!m_opening || !m_opening->file)
        return QString();
    return recordInHead(m_opening->head, record).value_or(QString());
}

// Only a regular file holds records: a pipe, a device or a file the system makes up would take
// a save and keep nothing of it, or never answer. Examined before the open, since opening some
// devices does something, and after it (by Open), in case the file was replaced.
FileOpenedAhead::Opening RecordFiles::openHere(const QString &path, const QString &name)
{
    if (const Result<> regular = requireRegularOrNothing(path); !regular)
        return {name, regular.failure(), {}};
    FileOpenedAhead::Opening opening{name, ReplaceableFile::open(path), {}};
    if (opening.file && (*opening.file)->isRegular())
        opening.head = (*opening.file)->read(0, HeadLength);
    return opening;
}

RecordFiles::RecordFiles(StorageWaits &waits) : m_waits(waits) {}

RecordFiles::~RecordFiles() = default;

Integer RecordFiles::FreeFile() const
{
    for (qint16 n = 1; n <= MaxFileNumber; ++n)
        if (!m_numbers.count(n))
            return Integer(n);
    throw RuntimeError(err::TooManyFiles, QStringLiteral("Too many files are open"));
}

FileOpenedAhead RecordFiles::openAhead(const QString &path)
{
    const QString name = fullName(path);
    std::optional<FileOpenedAhead::Opening> opening = waitForStorage<FileOpenedAhead::Opening>(
        m_waits, reading(name), [path, name](StorageProgress &) { return openHere(path, name); });
    FileOpenedAhead ahead;
    // Given up here, the file is given up for its Open too: the user is not asked twice.
    ahead.m_opening = std::make_unique<FileOpenedAhead::Opening>(
        opening ? std::move(*opening) : FileOpenedAhead::Opening{name, cancelledOpen(), {}});
    return ahead;
}

void RecordFiles::Open(const QString &path, Integer fileNum, FileOpenedAhead ahead)
{
    if (fileNum.value() < 1 || m_numbers.count(fileNum.value()))
        throw RuntimeError(err::BadFileNumber,
                           QStringLiteral("Bad file number: %1 cannot be opened").arg(fileNum.value()));
    const QString name = fullName(path);
    const auto failed = [&](const RuntimeError &error) {
        m_numbers[fileNum.value()] = {nullptr, std::make_shared<RuntimeError>(error)};
        throw error;
    };
    const auto cannotOpen = [&](const Failure &failure) {
        failed(RuntimeError(failure.number, QStringLiteral("Cannot open \"%1\": %2").arg(isolated(name), failure.reason)));
    };
    std::optional<FileOpenedAhead::Opening> opening;
    if (ahead.m_opening && ahead.m_opening->name == name) {
        opening = std::move(*ahead.m_opening);
    } else {
        ahead.m_opening.reset(); // its lock is not to stand in the way of this open
        opening = waitForStorage<FileOpenedAhead::Opening>(
            m_waits, reading(name), [path, name](StorageProgress &) { return openHere(path, name); });
    }
    if (!opening)
        cannotOpen(cancelledOpen());
    if (!opening->file)
        cannotOpen(opening->file.failure());
    std::unique_ptr<ReplaceableFile> file = std::move(*opening->file);
    if (!file->isRegular())
        failed(RuntimeError(err::PathFileAccess,
                            QStringLiteral("Cannot open \"%1\": it is not a regular file").arg(isolated(name))));
    // A second number on a file already open here shares its records, and its writer lock.
    for (const auto &[number, open] : m_numbers) {
        if (open.file && open.file->file().sameFileAs(*file)) {
            m_numbers[fileNum.value()] = {open.file, nullptr};
            return;
        }
    }
    m_numbers[fileNum.value()] = {std::make_shared<RecordFile>(std::move(file), name, std::move(opening->head)), nullptr};
}

bool RecordFiles::isOpen(Integer fileNum) const
{
    return m_numbers.count(fileNum.value()) != 0;
}

const RecordFiles::Number &RecordFiles::lookUp(Integer fileNum) const
{
    const auto found = m_numbers.find(fileNum.value());
    if (found == m_numbers.end())
        throw RuntimeError(err::BadFileNumber,
                           QStringLiteral("Bad file number: %1 is not open").arg(fileNum.value()));
    return found->second;
}

RecordFile &RecordFiles::writable(Integer fileNum) const
{
    const Number &number = lookUp(fileNum);
    if (!number.file)
        throw *number.openError;
    return *number.file;
}

QString RecordFiles::Get(Integer fileNum, int record)
{
    requireRecord(record);
    const Number &number = lookUp(fileNum);
    if (!number.file)
        return QString();
    RecordFile &file = *number.file;
    if (const auto put = file.pending().find(record); put != file.pending().end())
        return recordText(put->second);
    if (std::optional<QString> text = recordInHead(file.head(), record))
        return *text;
    // The file is shared with the call, which a read given up leaves running.
    const qint64 offset = offsetOf(record);
    const std::optional<QByteArray> bytes = waitForStorage<QByteArray>(
        m_waits, reading(file.name()), [shared = number.file, offset](StorageProgress &) {
            const std::lock_guard<std::mutex> lock(shared->busy());
            return shared->file().read(offset, RecordLength);
        });
    return bytes ? recordText(*bytes) : QString();
}

void RecordFiles::Put(Integer fileNum, int record, const QString &text)
{
    requireRecord(record);
    RecordFile &file = writable(fileNum);
    if (file.file().refusal() != ReplaceableFile::Refusal::None)
        throw RuntimeError(err::PermissionDenied, QStringLiteral("Cannot write \"%1\": %2")
                                                      .arg(isolated(file.name()), file.file().refusalReason()));
    // A device or a pipe has no places for records.
    if (!file.file().isRegular())
        throw RuntimeError(err::DeviceIO, QStringLiteral("Cannot write record %1 of \"%2\": it is not a "
                                                         "regular file, so it cannot hold records")
                                              .arg(QString::number(record), isolated(file.name())));
    bool encodable = false;
    const QByteArray bytes = toRecordBytes(text, &encodable);
    if (!encodable || bytes.size() > MaxRecordText)
        throw RuntimeError(err::BadRecordLength,
                           QStringLiteral("Record %1 cannot hold a text of %2 bytes").arg(record).arg(bytes.size()));
    QByteArray data(2, Qt::Uninitialized);
    qToLittleEndian<qint16>(qint16(bytes.size()), data.data());
    file.pending()[record] = data + bytes;
}

void RecordFiles::flush(Integer fileNum, GivingUp givingUp)
{
    const std::shared_ptr<RecordFile> shared = lookUp(fileNum).file;
    RecordFile &file = writable(fileNum);
    if (file.pending().empty())
        return;
    // The new file is the old one with each record's bytes written over it, as writing them in
    // place would leave it: the filler and whatever follows the records stay, and the file grows
    // only where a record reaches past its end (with zeros before it). What follows the last
    // record put is never read here.
    const std::map<int, QByteArray> pending = std::exchange(file.pending(), {});
    qint64 changedEnd = 0;
    for (const auto &[record, data] : pending)
        changedEnd = std::max(changedEnd, offsetOf(record) + data.size());
    // A save may be given up only while the file is still whole, and what it holds is its own:
    // one given up ends on its own thread.
    struct Saved {
        Result<> result;
        bool changed = false; // the new bytes reached the file, whatever else failed
    };
    const std::optional<Saved> done = waitForStorage<Saved>(
        m_waits, {.doing = QStringLiteral("Saving"), .path = file.name(), .givingUp = givingUp},
        [shared, pending, changedEnd](StorageProgress &progress) {
            const std::lock_guard<std::mutex> lock(shared->busy());
            ReplaceableFile &replaceable = shared->file();
            const qint64 oldSize = replaceable.size();
            const auto fill = [&](qint64 offset, QByteArray &piece) {
                const QByteArray old = replaceable.read(offset, std::min<qint64>(piece.size(), oldSize - offset));
                std::memcpy(piece.data(), old.constData(), size_t(old.size()));
                std::memset(piece.data() + old.size(), 0, size_t(piece.size() - old.size()));
                for (const auto &[record, data] : pending) {
                    const qint64 start = offsetOf(record);
                    const qint64 from = std::max(start, offset);
                    const qint64 to = std::min(start + data.size(), offset + piece.size());
                    if (from < to)
                        std::memcpy(piece.data() + (from - offset), data.constData() + (from - start), size_t(to - from));
                }
            };
            Saved saved;
            saved.result = replaceable.replace(std::max(oldSize, changedEnd), changedEnd, fill, &saved.changed,
                                               [&progress] { return progress.commit(); });
            return saved;
        });
    if (!done)
        throw RuntimeError(err::DeviceIO, QStringLiteral("Cannot write \"%1\": the save was cancelled, and the file "
                                                         "is as it was")
                                              .arg(isolated(file.name())));
    if (done->changed)
        file.putInHead(pending);
    if (done->result)
        return;
    const Failure &failure = done->result.failure();
    if (done->changed)
        throw RuntimeError(failure.number, QStringLiteral("\"%1\" was written, but the system could not confirm "
                                                          "that it reached the disk: %2")
                                               .arg(isolated(file.name()), failure.reason));
    throw RuntimeError(failure.number, QStringLiteral("Cannot write \"%1\": %2").arg(isolated(file.name()), failure.reason));
}

WriteRefusal RecordFiles::writeRefused(Integer fileNum) const
{
    const Number &number = lookUp(fileNum);
    if (!number.file)
        return {};
    const ReplaceableFile &file = number.file->file();
    switch (file.refusal()) {
    case ReplaceableFile::Refusal::ReadOnly:
        return {WriteRefusal::ReadOnly, number.file->name(), file.refusalReason()};
    case ReplaceableFile::Refusal::InUse:
        return {WriteRefusal::InUse, number.file->name(), file.refusalReason()};
    case ReplaceableFile::Refusal::None:
        break;
    }
    return {};
}

void RecordFiles::Close(Integer fileNum)
{
    lookUp(fileNum);
    m_numbers.erase(fileNum.value());
}

void RecordFiles::closeAll()
{
    m_numbers.clear();
}

qsizetype recordTextLength(const QString &text)
{
    bool encodable = false;
    const QByteArray bytes = toRecordBytes(text, &encodable);
    return encodable ? bytes.size() : -1;
}

} // namespace host
