#pragma once
// Storage: the waits for slow calls, a share that answers late, and the settings file's save.

#include "harness/Launcher.h"
#include "harness/Results.h"

namespace bench {

// A read of a directory on a thread of its own, the window's thread waiting for it, against
// the same read made directly.
Row backgroundReadRow(const Data &data);

// A click on a ROM whose screenshots lie on a share that answers every call late: the calls
// the share is asked, and the time.
QList<Row> shareClickRows(Running &run);

// "Close and Save" of the settings window.
Row closeAndSaveRow(Running &run);

} // namespace bench
