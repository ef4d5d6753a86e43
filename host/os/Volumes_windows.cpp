#include "Volumes.h"

#include "Windows_p.h"

#include <windows.h>

namespace host {

using win::QuietDriveErrors;
using win::wide;

// The logical drives, each with its volume label where the drive is ready. A drive that is not
// ready (an empty card reader, a drive letter whose target is gone) is listed all the same:
// choosing it is what reports the failure.
QList<Volume> mountedVolumes()
{
    QuietDriveErrors quiet;
    QList<Volume> volumes;
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        const QString root = QString(QLatin1Char(char('A' + letter))) + QStringLiteral(":\\");
        wchar_t label[MAX_PATH + 1] = {};
        if (!GetVolumeInformationW(wide(root), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                   nullptr, 0))
            label[0] = 0;
        volumes.append({root, QString::fromWCharArray(label)});
    }
    return volumes;
}

// As the system's drive list shows a drive: its letter in lower case, a colon, and the label in
// brackets where there is one. A volume reached through a folder shows as that folder.
QString volumeText(const Volume &volume)
{
    const QString &root = volume.root;
    const bool letter = root.size() == 3 && root.at(1) == QLatin1Char(':') && root.at(2) == QLatin1Char('\\');
    const QString name = letter ? root.left(2).toLower() : root;
    return volume.label.isEmpty() ? name : QStringLiteral("%1 [%2]").arg(name, volume.label);
}

} // namespace host
