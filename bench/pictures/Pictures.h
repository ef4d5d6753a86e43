#pragma once
// Pictures: a click on a file until its two screenshots are shown.

#include "harness/Launcher.h"
#include "harness/Results.h"

namespace bench {

// A click on a file in the stored directory, two ROMs in turn so that every click really
// changes what is shown.
Row fileClickRow(Running &run);

} // namespace bench
