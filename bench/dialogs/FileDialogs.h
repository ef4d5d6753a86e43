#pragma once
// The file dialogs: Qt's own file chooser, which a user would otherwise take, against the
// launcher choosing the same directory, both until the whole sorted list is shown.

#include "harness/Launcher.h"

#include <QString>

namespace bench {

// The table of the file chooser beside the launcher, with its heading.
QString fileDialogSection(Running &run);

// The child that opens the dialog on a directory of a million files, ended once its minute is
// up. Prints its milliseconds and how many rows it showed.
int fileDialogChild(int argc, char **argv);

} // namespace bench
