#pragma once

// Game controllers drive the launcher's windows as a second keyboard (PadKeys.h says what each
// button does), through SDL's game-controller API, whose mapping database gives every
// controller one layout. A build without pad support (PALVANE_GAMEPAD=OFF) has this class and
// reads no controller.
//
// SDL is loaded at run time, once the window has first been painted, so that start-up never
// waits for it (its library alone took a third of a start-up to load); what of its start can
// wait on the world outside (the desktop's message bus) runs on a thread of the run's pool,
// and the user's mapping file is read there from the start-up on. Nothing is read while no
// launcher window is active: once the emulator has the focus, SDL is not even asked. While a
// launcher window is active, SDL is asked for its events 60 times a second when a controller
// is connected, and twice a second when none is, for one being connected. Mappings are
// SDL's own, then the file userMappingFile(), then SDL_GAMECONTROLLERCONFIG, which wins.

#include <QObject>
#include <QString>

class QAbstractButton;
class QAction;
class QWidget;

namespace host {

class Program;

class Gamepad : public QObject {
    Q_OBJECT

public:
    // Drives whichever window of `program` is active; Start clicks `start` and Back triggers
    // `back`, both of `window`, which owns the pad.
    Gamepad(Program &program, QWidget *window, QAbstractButton *start, QAction *back);
    ~Gamepad() override;

    // How many controllers drive the windows now.
    int connected() const;

    // The user's own mapping file: gamecontrollerdb.txt in the launcher's configuration
    // folder of the user (~/.config/palvane, %LOCALAPPDATA%\palvane).
    static QString userMappingFile();

private:
    class Reader;
    Reader *m_reader = nullptr;
};

} // namespace host
