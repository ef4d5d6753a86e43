#pragma once

#include <QRect>

namespace host {

// Layouts are given in twips: 1440 an inch, so 15 a logical pixel at 96 dots per inch.
// Qt's high-DPI scaling takes logical pixels on from there.
constexpr int TwipsPerPixel = 15;

constexpr int twips(int value)
{
    return (value + TwipsPerPixel / 2) / TwipsPerPixel;
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

} // namespace host
