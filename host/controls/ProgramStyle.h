#pragma once

class QPixmap;
class QString;

namespace host {

// The windows' style: the one Qt chose for the desktop (or the one named with -style), with the
// arrow a menu bar keeps for items that do not fit read by its own format. Reading a picture
// whose format is not named asks every image plugin whether it can read it, which loads them
// all, the SVG and JPEG ones with their libraries: more than a millisecond of a start-up, for a
// picture every menu bar asks its style for when it is made. Installed once, before the first
// window.
void useProgramStyle();

// One of the pictures Qt's styles keep, by file name ("dirclosed-16.png"), read as the PNG it
// is; null where Qt keeps none of that name.
QPixmap builtInPicture(const QString &name);

} // namespace host
