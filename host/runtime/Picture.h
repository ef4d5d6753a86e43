#pragma once

#include <QImage>
#include <QString>

namespace host {

class StorageWaits;

using Picture = QImage;

// The picture that the file at `path` holds, read anew from the file on every call and waited
// for as StorageWait.h says; the format is found from the content. Raises a run-time error when
// the file is missing, no regular file (a pipe or a device is never read), unreadable, larger
// than any picture that is shown, not a picture, or a bitmap cut short.
Picture LoadPicture(StorageWaits &waits, const QString &path);

// The empty picture.
Picture LoadPicture();

} // namespace host
