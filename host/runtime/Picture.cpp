#include "Picture.h"
#include <host/os/Names.h>

#include "RuntimeError.h"
#include "StorageWait.h"

#include <host/os/Files.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace host {

namespace {

// The largest picture Qt's reader decodes, in bytes of memory.
qint64 largestPicture()
{
    const qint64 limitMiB = QImageReader::allocationLimit() > 0 ? QImageReader::allocationLimit() : 256;
    return limitMiB * 1024 * 1024;
}

// The most of a picture file that is ever read. Qt's reader decodes no picture larger than its
// allocation limit; an uncompressed bitmap holds its pixels in no more bytes than the picture
// takes in memory, and run-length coding at worst doubles them. Headers, colour table and any
// gap before the pixels fit in the rest. A larger file is no picture this program would show,
// and is refused before a byte of it is read.
qint64 largestPictureFile()
{
    return 2 * largestPicture() + 64 * 1024;
}

// What a bitmap's headers say, as far as this file asks: nothing where the header is too short
// or of a kind no reader takes.
struct BitmapHeader {
    qint64 pixelOffset = 0;
    quint32 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // negative for rows stored from the top down
    quint16 planes = 0;
    qint64 bitCount = 0;
    quint32 compression = 0;
};

std::optional<BitmapHeader> bitmapHeader(const QByteArray &header)
{
    if (header.size() < 26 || !header.startsWith("BM"))
        return std::nullopt;
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(header.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(header.constData() + at); };
    BitmapHeader bitmap;
    bitmap.pixelOffset = u32(10);
    bitmap.headerSize = u32(14);
    if (bitmap.headerSize == 12) {
        bitmap.width = u16(18);
        bitmap.height = u16(20);
        bitmap.planes = u16(22);
        bitmap.bitCount = u16(24);
    } else if (bitmap.headerSize >= 40 && header.size() >= 34) {
        bitmap.width = qFromLittleEndian<qint32>(header.constData() + 18);
        bitmap.height = qFromLittleEndian<qint32>(header.constData() + 22);
        bitmap.planes = u16(26);
        bitmap.bitCount = u16(28);
        bitmap.compression = u32(30);
    } else {
        return std::nullopt;
    }
    return bitmap;
}

// What an uncompressed bitmap's headers say its file holds: the offset of its pixels plus its
// rows. Zero when the bitmap is run-length coded, whose size the header does not tell.
qint64 claimedBitmapSize(const BitmapHeader &bitmap)
{
    if (bitmap.compression != 0 && bitmap.compression != 3 && bitmap.compression != 6)
        return 0;
    const qint64 height = std::llabs(bitmap.height);
    const qint64 stride = ((bitmap.width * bitmap.bitCount + 31) / 32) * 4;
    if (stride <= 0 || height <= 0)
        return 0; // no picture at all; the reader refuses it
    // The header's figures are unchecked: their product may pass any size a file can have.
    if (height > (std::numeric_limits<qint64>::max() - bitmap.pixelOffset) / stride)
        return std::numeric_limits<qint64>::max();
    return bitmap.pixelOffset + stride * height;
}

// The screenshots an emulator writes are uncompressed 24-bit bitmaps. Such a picture's rows are
// read in one go and copied into the image; Qt's reader, which takes every other kind, reads a
// bitmap a few bytes at a time and costs many times more. Nothing where the bitmap is of
// another kind, or large: Qt's reader then decides. `claimed` is what claimedBitmapSize found,
// and the file holds that much.
std::optional<QImage> plainBitmap(const QByteArray &file, const BitmapHeader &bitmap, qint64 claimed)
{
    const qint64 width = bitmap.width;
    const qint64 height = std::llabs(bitmap.height);
    if (bitmap.headerSize < 40 || bitmap.planes != 1 || bitmap.bitCount != 24 || bitmap.compression != 0
        || width <= 0 || height <= 0 || bitmap.pixelOffset < 14 + qint64(bitmap.headerSize)
        || width > largestPicture() / 4 / height)
        return std::nullopt;
    const qint64 stride = (width * 3 + 3) / 4 * 4;
    // The copy below reads exactly these rows. A large picture's rows are not held twice; Qt's
    // reader takes it.
    if (claimed != bitmap.pixelOffset + stride * height || stride * height > 64 * 1024 * 1024)
        return std::nullopt;
    const char *rows = file.constData() + bitmap.pixelOffset;
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const bool bottomUp = bitmap.height > 0;
    for (qint64 y = 0; y < height; ++y) {
        const auto *from = reinterpret_cast<const uchar *>(rows) + stride * (bottomUp ? height - 1 - y : y);
        auto *to = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x, from += 3)
            to[x] = qRgb(from[2], from[1], from[0]);
    }
    return image;
}

} // namespace

namespace {

// What a picture's file gave: the picture, or why there is none.
struct Loaded {
    QImage image = {};
    int errorNumber = 0;
    QString error = {};
};

Loaded cannotLoad(const QString &path, int number, const QString &why)
{
    return {.image = {}, .errorNumber = number, .error = QStringLiteral("Cannot load the picture \"%1\": %2").arg(isolated(path), why)};
}

// Reads the file whole, in one go, and decodes it from memory: a picture is what one read of
// its file gave, never rows of one moment beside rows of another, and a file cut short, or
// changed while it was read, shows nothing.
Loaded loadHere(const QString &path)
{
    const Result<ReadableFile> opened = openRegularFile(path);
    if (!opened)
        return cannotLoad(path, opened.failure().number, opened.failure().reason);
    const qint64 fileSize = opened->size;
    if (fileSize > largestPictureFile()) {
        closeFile(opened->descriptor);
        return cannotLoad(path, err::InvalidPicture,
                          QStringLiteral("at %1 bytes the file is larger than any picture that is shown").arg(fileSize));
    }
    // One byte more than the file holds is asked for, so that a file that grew meanwhile is
    // seen to have changed, as one that shrank is.
    QByteArray file;
    qint64 got = 0;
    try {
        file.resize(qsizetype(fileSize + 1));
        for (qint64 part; got < file.size(); got += part) {
            part = readAt(opened->descriptor, got, file.data() + got, file.size() - got);
            if (part <= 0) {
                got = part < 0 ? -1 : got;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        closeFile(opened->descriptor);
        return cannotLoad(path, err::InvalidPicture, QStringLiteral("there is not enough memory to read it"));
    }
    closeFile(opened->descriptor);
    file.truncate(qsizetype(fileSize));
    if (got != fileSize)
        return cannotLoad(path, err::DeviceIO, got < 0 ? QStringLiteral("it cannot be read")
                                                       : QStringLiteral("it changed or was cut short while it was read"));
    // A bitmap's or a PNG's own signature names its format, which Qt reads itself; asking every
    // image plugin whether it can read the data would load them all, which costs more than
    // decoding a screenshot.
    const bool bitmap = file.startsWith("BM");
    const bool png = file.startsWith("\x89PNG\r\n\x1a\n");
    const std::optional<BitmapHeader> bitmapHeaders = bitmapHeader(file.left(64));
    const qint64 claimed = bitmapHeaders ? claimedBitmapSize(*bitmapHeaders) : 0;
    // Qt's bitmap reader hands back an image whose missing rows hold whatever memory held when
    // the pixels are cut short, so an uncompressed bitmap must hold all of its rows.
    if (claimed > fileSize)
        return cannotLoad(path, err::InvalidPicture, QStringLiteral("the bitmap is cut short"));
    if (std::optional<QImage> plain = bitmapHeaders ? plainBitmap(file, *bitmapHeaders, claimed) : std::nullopt)
        return {.image = *std::move(plain)};
    if (claimed > 0)
        file.truncate(qsizetype(claimed));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, bitmap ? QByteArray("bmp") : png ? QByteArray("png") : QByteArray());
    reader.setDecideFormatFromContent(!bitmap && !png);
    reader.setAutoDetectImageFormat(!bitmap && !png);
    QImage image;
    if (!reader.read(&image))
        return cannotLoad(path, err::InvalidPicture, reader.errorString());
    return {.image = std::move(image)};
}

} // namespace

Picture LoadPicture(StorageWaits &waits, const QString &path)
{
    const std::optional<Loaded> loaded = waitForStorage<Loaded>(
        waits, {.doing = QStringLiteral("Reading"), .path = path}, [path](StorageProgress &) { return loadHere(path); });
    if (!loaded)
        throw RuntimeError(err::DeviceUnavailable,
                           QStringLiteral("Cannot load the picture \"%1\": the read was cancelled").arg(isolated(path)));
    if (loaded->errorNumber != 0)
        throw RuntimeError(loaded->errorNumber, loaded->error);
    return loaded->image;
}

Picture LoadPicture()
{
    return Picture();
}

} // namespace host

