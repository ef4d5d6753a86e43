/*
 * Every call answers none: no POSIX desktop setting is read.
 */
#include "KeyRepeat.h"

namespace host {

std::optional<KeyRepeat> systemKeyRepeat()
{
    return std::nullopt;
}

} // namespace host
