/*
 * Builds the launcher on bare controls parented to one plain window, wired as the main window
 * wires them, with the fixture itself as the settings boxes.
 */
#include "LauncherFixture.h"

#include <ui/LauncherWiring.h>

#include <host/runtime/Program.h>

#include <QItemSelectionModel>

#include <cstdlib>

namespace testing {

// Members are built in declaration order: the window before the controls parented to it, and the
// launcher last, after every control it is handed.
LauncherFixture::LauncherFixture(host::Program &program)
    : reader(program.waits(), nullptr), combo(program, ui::FilterBoxText, &window), dir(program, reader, &window),
      files(program, reader, &window), picture1(&window), picture2(&window),
      status(&window, ui::StatusBarHeight),
      command(&window), screen(&window),
      launcher(program, {combo, dir, files, picture1, picture2, status}, *this)
{
    ui::wireLauncherControls({combo, dir, files, picture1, picture2, status}, launcher);
}

void LauncherFixture::selectFile(const QString &name)
{
    for (int row = 0; row < files.ListCount(); ++row) {
        if (files.List(row) == name) {
            // ClearAndSelect replaces any earlier selection, as a single click would.
            files.selectionModel()->select(files.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    std::abort(); // no such entry: the caller's setup is wrong
}

} // namespace testing
