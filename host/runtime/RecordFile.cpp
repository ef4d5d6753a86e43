#include "RecordFile.h"

#include <host/os/Platform.h>
#include "RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <map>
#include <memory>
#include <optional>

namespace host {

namespace {

struct OpenFile {
    std::unique_ptr<QFile> file;           // null when the open failed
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

QString displayName(const QFile &file)
{
    return QDir::toNativeSeparators(QFileInfo(file.fileName()).absoluteFilePath());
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
    auto file = std::make_unique<QFile>(path);
    const QString name = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(path).isDir()) {
        RuntimeError error(err::PathFileAccess,
                           QStringLiteral("Cannot open \"%1\": it is a directory").arg(name));
        table()[fileNum.value()] = {nullptr, error};
        throw error;
    }
    // Unbuffered: every Put reaches the operating system before it returns.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        RuntimeError error(err::PathFileAccess,
                           QStringLiteral("Cannot open \"%1\": %2").arg(name, file->errorString()));
        table()[fileNum.value()] = {nullptr, error};
        throw error;
    }
    table()[fileNum.value()] = {std::move(file), std::nullopt};
}

bool IsOpen(Integer fileNum)
{
    return table().count(fileNum.value()) != 0;
}

QString Get(Integer fileNum, int record)
{
    requireRecord(record);
    OpenFile &open = lookUp(fileNum);
    if (!open.file)
        return QString();
    QFile &file = *open.file;
    if (file.isSequential() || !file.seek(qint64(record - 1) * RecordLength))
        return QString();
    const QByteArray bytes = file.read(RecordLength);
    if (bytes.size() < 2)
        return QString();
    const qint16 length = qFromLittleEndian<qint16>(bytes.constData());
    if (length < 0 || length > MaxRecordText || bytes.size() < 2 + length)
        return QString();
    // Bytes that are no text of the encoding, from a file this program did not write, would
    // come back altered (each as a replacement character, up to three times as long) and could
    // never be saved again; they read as an empty text like any record that cannot be read.
    const QByteArray stored = bytes.mid(2, length);
    const QString text = fromRecordBytes(stored);
    bool encodable = false;
    if (toRecordBytes(text, &encodable) != stored || !encodable)
        return QString();
    return text;
}

void Put(Integer fileNum, int record, const QString &text)
{
    requireRecord(record);
    OpenFile &open = lookUp(fileNum);
    if (!open.file)
        throw *open.openError;
    bool encodable = false;
    const QByteArray bytes = toRecordBytes(text, &encodable);
    if (!encodable || bytes.size() > MaxRecordText)
        throw RuntimeError(err::BadRecordLength,
                           QStringLiteral("Record %1 cannot hold a text of %2 bytes").arg(record).arg(bytes.size()));
    QByteArray data(2, Qt::Uninitialized);
    qToLittleEndian<qint16>(qint16(bytes.size()), data.data());
    data += bytes;
    QFile &file = *open.file;
    // A device or a pipe has no places for records, and seeking one fails without a reason.
    if (file.isSequential())
        throw RuntimeError(err::DeviceIO, QStringLiteral("Cannot write record %1 of \"%2\": it is not a "
                                                         "regular file, so it cannot hold records")
                                              .arg(record)
                                              .arg(displayName(file)));
    if (!file.seek(qint64(record - 1) * RecordLength) || file.write(data) != data.size())
        throw RuntimeError(err::DeviceIO, QStringLiteral("Cannot write record %1 of \"%2\": %3")
                                              .arg(record)
                                              .arg(displayName(file), file.errorString()));
}

void Flush(Integer fileNum)
{
    OpenFile &open = lookUp(fileNum);
    if (!open.file)
        throw *open.openError;
    QString reason;
    if (!syncToDisk(*open.file, &reason))
        throw RuntimeError(err::DeviceIO, QStringLiteral("Cannot write \"%1\" to the disk: %2")
                                              .arg(displayName(*open.file), reason));
}

void Close(Integer fileNum)
{
    lookUp(fileNum);
    table().erase(fileNum.value());
}

void CloseAll()
{
    table().clear();
}

qsizetype RecordTextLength(const QString &text)
{
    bool encodable = false;
    const QByteArray bytes = toRecordBytes(text, &encodable);
    return encodable ? bytes.size() : -1;
}

} // namespace host
