#pragma once

#include <QImage>
#include <QString>

namespace host {

using Picture = QImage;

// The picture that the file at `path` holds, read anew from the file on every call; the format
// is found from the content. Raises a run-time error when the file is missing, unreadable, not
// a picture, or a bitmap cut short.
Picture LoadPicture(const QString &path);

// The empty picture.
Picture LoadPicture();

} // namespace host
