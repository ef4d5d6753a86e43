#include "KeyRepeat.h"

#include <windows.h>

namespace host {

std::optional<KeyRepeat> systemKeyRepeat()
{
    // The delay is 0 to 3, a quarter of a second each beyond the first; the speed 0 to 31, from
    // about 2.5 to about 30 repeats a second.
    int delay = 0;
    DWORD speed = 0;
    if (!SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0)
        || !SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0))
        return std::nullopt;
    const double perSecond = 2.5 + double(speed) * (30.0 - 2.5) / 31.0;
    return KeyRepeat{(delay + 1) * 250, int(1000.0 / perSecond + 0.5)};
}

} // namespace host
