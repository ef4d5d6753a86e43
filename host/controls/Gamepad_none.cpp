/*
 * Stands in for Gamepad where pads are off: it reads no controller, counts none and names no
 * mapping file.
 */
#include "Gamepad.h"

#include <QWidget>

namespace host {

Gamepad::Gamepad(Program &, QWidget *window, QAbstractButton *, QAction *) : QObject(window) {}

Gamepad::~Gamepad() = default;

int Gamepad::connected() const
{
    return 0;
}

QString Gamepad::userMappingFile()
{
    return QString();
}

} // namespace host
