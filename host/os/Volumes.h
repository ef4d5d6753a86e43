#pragma once

// The drives the drive list offers.

#include <QList>
#include <QString>

namespace host {

struct Volume {
    QString root;
    QString label;
};

// The drives: "/" first, then the volumes a file manager's sidebar would show (see
// MountTable.h); the logical drives on Windows.
QList<Volume> mountedVolumes();

// How the drive list shows a volume.
QString volumeText(const Volume &volume);

} // namespace host
