#pragma once

// The end of the desktop session, as it reaches a running launcher: a signal that would end
// the process, or the session manager's request to save before it closes the session.

namespace ui {

class Forms;

// From now on the session's end saves the settings as "Exit" does, asks nothing, and ends
// the program.
void saveAtSessionEnd(Forms &forms);

} // namespace ui
