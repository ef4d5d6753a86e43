#pragma once

// How a held key repeats on this desktop, where the system says so.

#include <optional>

namespace host {

struct KeyRepeat {
    int delayMs;    // from the press to the first repeat
    int intervalMs; // between repeats
};

// The system's own setting (Windows' keyboard settings); none where the desktop keeps it to
// itself, as X11 and Wayland desktops do.
std::optional<KeyRepeat> systemKeyRepeat();

} // namespace host
