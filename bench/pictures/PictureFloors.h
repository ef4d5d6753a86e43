#pragma once
// The floor of a screenshot: an uncompressed bitmap decoded by the plainest program that can.

#include <QImage>

class QString;

namespace bench::floors {

// Measures the least that showing a 24-bit BMP costs: the file read whole and its pixels
// copied as a plain decoder would, row by row into an image, bottom row first as the format
// stores them. A null image where the file is no such bitmap.
QImage bmpRowsCopied(const QString &path);

} // namespace bench::floors
