#include "Picture.h"

#include "RuntimeError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstdlib>
#include <limits>

namespace host {

namespace {

// Qt's bitmap reader hands back an image whose missing rows hold whatever memory held when the
// pixel data is cut short, so an uncompressed bitmap must hold all of its rows.
bool bitmapIsWhole(const QByteArray &data)
{
    if (data.size() < 26 || !data.startsWith("BM"))
        return true; // not a file header Qt would read as a plain bitmap; the reader decides
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    const qint64 pixelOffset = u32(10);
    const quint32 headerSize = u32(14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitCount = 0;
    if (headerSize == 12) {
        width = u16(18);
        height = u16(20);
        bitCount = u16(24);
    } else if (headerSize >= 40 && data.size() >= 34) {
        width = qFromLittleEndian<qint32>(data.constData() + 18);
        height = std::llabs(qFromLittleEndian<qint32>(data.constData() + 22));
        bitCount = u16(28);
        const quint32 compression = u32(30);
        if (compression != 0 && compression != 3 && compression != 6)
            return true; // run-length data has no fixed size
    } else {
        return true;
    }
    const qint64 stride = ((width * bitCount + 31) / 32) * 4;
    if (stride <= 0 || height <= 0)
        return true; // no picture at all; the reader refuses it
    // Divided, not multiplied: the header's figures are unchecked and their product can
    // exceed 64 bits.
    return pixelOffset <= data.size() && (data.size() - pixelOffset) / stride >= height;
}

// Uncompressed 24-bit bitmaps, the usual screenshot, are decoded here in one pass over their
// rows: Qt's reader takes the same bytes a pixel at a time through its device, which costs more
// than the rest of a file click. Anything else is left to the reader. `data` is known whole.
bool readPlainBitmap(const QByteArray &data, QImage *image)
{
    if (data.size() < 54)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qint32 width = qFromLittleEndian<qint32>(bytes + 18);
    const qint32 rawHeight = qFromLittleEndian<qint32>(bytes + 22);
    if (qFromLittleEndian<quint32>(bytes + 14) != 40 || qFromLittleEndian<quint16>(bytes + 26) != 1
        || qFromLittleEndian<quint16>(bytes + 28) != 24 || qFromLittleEndian<quint32>(bytes + 30) != 0
        || width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<qint32>::min())
        return false;
    const qint64 height = std::llabs(rawHeight);
    // As large as Qt's reader would allocate, and no larger.
    if (qint64(width) * height * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return false;
    const qint64 offset = qFromLittleEndian<quint32>(bytes + 10);
    const qint64 stride = ((qint64(width) * 24 + 31) / 32) * 4;
    QImage result(width, int(height), QImage::Format_RGB32);
    if (result.isNull())
        return false;
    for (qint64 y = 0; y < height; ++y) {
        const qint64 row = rawHeight > 0 ? height - 1 - y : y; // most bitmaps are stored bottom-up
        const uchar *source = bytes + offset + stride * row;
        auto *target = reinterpret_cast<QRgb *>(result.scanLine(int(y)));
        for (qint32 x = 0; x < width; ++x, source += 3)
            target[x] = qRgb(source[2], source[1], source[0]);
    }
    *image = std::move(result);
    return true;
}

} // namespace

Picture LoadPicture(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw RuntimeError(err::PathFileAccess,
                           QStringLiteral("Cannot load the picture \"%1\": it is a directory").arg(path));
    if (!file.open(QIODevice::ReadOnly)) {
        const int number = file.exists() ? err::PathFileAccess : err::FileNotFound;
        throw RuntimeError(number, QStringLiteral("Cannot load the picture \"%1\": %2")
                                       .arg(path, file.errorString()));
    }
    // One read of the whole file; decoding then works from memory.
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // A bitmap's own signature names its format; asking every image plugin whether it can
    // read the data would load them all, which costs more than decoding a screenshot.
    const bool bitmap = data.startsWith("BM");
    QImageReader reader(&buffer, bitmap ? QByteArray("bmp") : QByteArray());
    reader.setDecideFormatFromContent(!bitmap);
    // Checked before decoding, so that a few bytes claiming a large picture never cost the
    // memory for it.
    if (bitmap && !bitmapIsWhole(data))
        throw RuntimeError(err::InvalidPicture,
                           QStringLiteral("Cannot load the picture \"%1\": the bitmap is cut short").arg(path));
    QImage image;
    if (bitmap && readPlainBitmap(data, &image))
        return image;
    if (!reader.read(&image))
        throw RuntimeError(err::InvalidPicture, QStringLiteral("Cannot load the picture \"%1\": %2")
                                                    .arg(path, reader.errorString()));
    return image;
}

Picture LoadPicture()
{
    return Picture();
}

} // namespace host
