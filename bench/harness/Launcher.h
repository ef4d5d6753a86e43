#pragma once
// The launcher as the rows drive it: started, shown, and choosing directories.

#include "harness/Data.h"

class QListView;
class QString;
namespace host {
class Program;
}
namespace ui {
class Forms;
class frmMain;
}

namespace bench {

// Makes the main window as the launcher's start does, shows it, and returns it.
ui::frmMain &startLauncher(ui::Forms &forms);

// The launcher that the rows after start-up measure in this process, its main window shown.
struct Running {
    const Data &data;
    host::Program &program;
    ui::Forms &forms;
    ui::frmMain &main;
};

// A list view places its rows in batches while the program waits for events; a row without its
// place has no rectangle yet. Returns once the last row has its place.
void placeEveryRow(QListView *view);

// Choosing a directory as a double-click on its entry does, until both lists are filled, every
// row has its place and the window is painted; from the empty directory, so that the choice
// really changes what is shown. `reads` counts the reads of the directory in the event itself.
double chooseDirectory(Running &run, const QString &path, int *reads = nullptr);

// Selects `rom` in the file list, as a click on it does before the click's event is raised.
void selectFile(Running &run, const QString &rom);

} // namespace bench
