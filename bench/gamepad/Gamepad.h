#pragma once
// Game controllers: what reading them costs where no one uses one. Start-up against the same
// launcher built without pad support (PALVANE_GAMEPAD=OFF: a second build of this program,
// which `make bench` makes and names in PALVANE_BENCH_WITHOUT_PAD), and the idle launcher's
// processor time with a controller connected and without, each in a process of its own.

#include "harness/Data.h"
#include "harness/Results.h"

#include <QSize>

namespace bench {

QList<Row> gamepadRows(const Data &data, QSize size);

// The child: the launcher shown and left idle for ten seconds, with a controller connected or
// not, a launcher window active or another program's; prints the processor time it took.
int idleChild(int argc, char **argv);

} // namespace bench
