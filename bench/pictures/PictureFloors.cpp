/*
 * Decodes only uncompressed 24-bit BMPs with a positive width and height; a missing or short file,
 * or any other format, gives a null image.
 */
#include "pictures/PictureFloors.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace bench::floors {

QImage bmpRowsCopied(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 54 || !bytes.startsWith("BM"))
        return QImage();
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 offset = qFromLittleEndian<quint32>(data + 10);
    const qint32 width = qFromLittleEndian<qint32>(data + 18);
    const qint32 height = qFromLittleEndian<qint32>(data + 22);
    // Rows are padded to a multiple of four bytes: a width of 160 gives 480 bytes, and a width of
    // 1 gives 4.
    const int stride = (width * 3 + 3) & ~3;
    if (qFromLittleEndian<quint16>(data + 28) != 24 || qFromLittleEndian<quint32>(data + 30) != 0 || width <= 0
        || height <= 0 || offset + qint64(stride) * height > bytes.size())
        return QImage();
    QImage image(width, height, QImage::Format_BGR888);
    // The file's first row is the picture's bottom row, so file row y goes to scan line height − 1
    // − y.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(height - 1 - y), data + offset + qint64(y) * stride, size_t(width) * 3);
    return image;
}

} // namespace bench::floors
