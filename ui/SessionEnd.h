#pragma once

// The end of the desktop session, as it reaches a running launcher: a signal that would end
// the process, the session manager's request to save before it closes the session, or the
// display going away under it.

namespace ui {

class Forms;

// From now on the session's end saves the settings as "Exit" does, asks nothing, and ends
// the program. So does the display's end (the X server or the Wayland compositor going away),
// which Qt would otherwise answer by ending the process with status 1: the settings are saved
// without a window touched, and the process ends at once with status 0.
void saveAtSessionEnd(Forms &forms);

// `forms` is going: the display's end no longer saves through it.
void forgetAtSessionEnd(const Forms &forms);

} // namespace ui
