/*
 * A volume shows as its root, followed by "[label]" where it has one.
 */
#include "Volumes.h"

namespace host {

QString volumeText(const Volume &volume)
{
    return volume.label.isEmpty() ? volume.root : QStringLiteral("%1 [%2]").arg(volume.root, volume.label);
}

} // namespace host
