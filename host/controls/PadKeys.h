#pragma once

// What a game controller's buttons do in the launcher's windows. Each acts through the
// keyboard's paths, as the key it stands for, so that every event and handler runs as for a
// key press:
//
//   D-pad and left stick up/down     Up and Down, repeated while held as the desktop repeats keys
//   D-pad and left stick left/right  Shift+Tab and Tab: the previous and next control, repeated
//   L1 and R1 (shoulders)            Page Up and Page Down, repeated
//   A                                Space on a button, F4 on a drop-down list (opens it),
//                                    Enter anywhere else (a folder, a list that is open, a box)
//   B                                Escape
//   Start                            presses "Run dboy"; Back triggers "Settings": each only
//                                    while its window is the active one, nothing in front of it
//
// A pad's directions (the D-pad and the stick) point one way at a time: while one is held,
// another does nothing until it is released and pressed again, so a diagonal makes one move.
// The stick points once it is pushed half way, along the axis pushed further, and lets go
// below two fifths. A press that comes before the launcher could see it (a button held as the
// launcher becomes active, or as the pad connects) does nothing until released.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

class QAbstractButton;
class QAction;
class QWidget;

namespace host {

class StorageWaits;

// The controls of a pad that the launcher uses, as a mapping database names them.
enum class PadControl {
    DpadUp, DpadDown, DpadLeft, DpadRight,
    StickUp, StickDown, StickLeft, StickRight,
    A, B, L1, R1, Start, Back,
};

class PadKeys : public QObject {
    Q_OBJECT

public:
    // Start clicks `start` and Back triggers `back`, both of `window`. Nothing is delivered
    // while the run's `waits` hold the user's input back.
    PadKeys(StorageWaits &waits, QWidget *window, QAbstractButton *start, QAction *back, QObject *parent);

    // A control of pad `pad` went down or up.
    void control(int pad, PadControl which, bool down);
    // Where pad `pad`'s left stick is: x and y from -1 to 1, y growing downwards.
    void stick(int pad, double x, double y);
    // What pad `pad` holds now, none of which acts until it is released: the launcher has just
    // become active, or the pad has just connected.
    void heldBefore(int pad, const std::set<PadControl> &held, double x, double y);
    // Pad `pad` is gone; a repeat it drove stops.
    void remove(int pad);
    // The launcher is no longer active: what is still to be delivered is dropped, and the
    // repeat stops.
    void stop();

private:
    enum class Step { Press, Release, Repeat };
    struct Delivery {
        int pad;
        PadControl control;
        Step step;
    };
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    struct Pad {
        std::set<PadControl> held;
        std::set<PadControl> muted; // held, but acting not
        std::optional<PadControl> stick;
    };
    using Source = std::pair<int, PadControl>;

    void press(int pad, PadControl which);
    void release(int pad, PadControl which);
    void queue(int pad, PadControl which, Step step);
    void deliver();
    void deliverOne(const Delivery &delivery);
    void stopRepeat();

    StorageWaits &m_waits;
    QPointer<QWidget> m_window;
    QPointer<QAbstractButton> m_start;
    QPointer<QAction> m_back;
    std::map<int, Pad> m_pads;
    std::deque<Delivery> m_queue;
    bool m_deliveryPosted = false;
    QTimer m_retry;                   // delivery held back by a wait
    std::map<Source, Key> m_keysDown; // the key each press sent, for its repeats and release
    std::optional<Source> m_repeating;
    QTimer m_repeat;
};

} // namespace host
