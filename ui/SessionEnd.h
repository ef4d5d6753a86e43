#pragma once

// The end of the desktop session, as it reaches a running launcher: a signal that would end
// the process, the session manager's request to save before it closes the session, or the
// display going away under it.

#include <host/runtime/DisplayEnd.h>

#include <QObject>

namespace ui {

class Forms;

// While an object lives, the session's end saves the settings as "Exit" does, asks nothing,
// and ends the program. So does the display's end (the X server or the Wayland compositor going
// away), which Qt would otherwise answer by ending the process with status 1: the settings are
// saved without a window touched, and the process ends at once with status 0.
class SessionEnd {
public:
    explicit SessionEnd(Forms &forms);
    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

private:
    void end();
    void saveWithoutDisplay();

    Forms &m_forms;
    QObject m_context; // what hears the session's end, for as long as this lives
    bool m_savingWithoutDisplay = false;
    host::DisplayEndWatch m_display;
};

} // namespace ui
