#pragma once
// Start-up: the launcher's start until its window is painted, and its memory, each round in a
// fresh process of its own (harness/Children.h), counted from the moment it is started.

#include "harness/Data.h"
#include "harness/Results.h"

#include <QSize>

namespace bench {

// The main window's size, a constant of the launcher, handed to the children so that finding
// it costs the floor nothing.
QSize launcherSize();

// The start-ups with the small screenshots and with the large ones.
QList<Row> startupRows(const Data &data, QSize size);
Row memoryRow(const Data &data, QSize size);
// Started in a folder of 200,000 files against the same in a folder of 10.
Row startFolderRow(const Data &data, QSize size);

// The children: the launcher started, and the bare window (with a directory named, beside the
// plain listing of its ROMs). Each prints its milliseconds and its peak resident KiB.
int launcherChild(int argc, char **argv);
int bareWindowChild(int argc, char **argv);

} // namespace bench
