/*
 * Drives the launcher's main window as a user would, then waits until Qt has placed every row and
 * painted, so that timings cover the whole visible change.
 */
#include "harness/Launcher.h"

#include "harness/Timing.h"

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/listing/DirectoryReader.h>
#include <host/runtime/Program.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>

namespace bench {

ui::frmMain &startLauncher(ui::Forms &forms)
{
    // The main form is first made within one of the program's events, as the launcher's start
    // makes it; it is shown only afterwards.
    forms.program().runEvent([&] { forms.mainForm(); });
    forms.mainForm().Show();
    return forms.mainForm();
}

void placeEveryRow(QListView *view)
{
    const int rows = view->model()->rowCount(view->rootIndex());
    // An empty list has no last row to wait for.
    if (rows == 0)
        return;
    const QModelIndex last = view->model()->index(rows - 1, 0, view->rootIndex());
    const Clock::time_point start = Clock::now();
    // Each pass lets the view place another batch; two minutes without the last row placed end the
    // run.
    while (!view->visualRect(last).isValid()) {
        QCoreApplication::processEvents();
        if (msSince(start) > 120000)
            qFatal("a list did not place its %d rows within two minutes", rows);
    }
}

double chooseDirectory(Running &run, const QString &path, int *reads)
{
    ui::frmMain &main = run.main;
    // Going to the empty directory and painting first means the timed choice starts from a settled
    // window and really changes both lists.
    run.program.runEvent([&] { main.dirDirectory->setPath(run.data.empty()); });
    placeEveryRow(main.filFiles);
    main.grab();
    const host::DirectoryReader *reader = main.findChild<host::DirectoryReader *>();
    // Reads are counted only across the event itself, not across the placing and painting after
    // it.
    const int readsBefore = reader->reads();
    const Clock::time_point start = Clock::now();
    run.program.runEvent([&] { main.dirDirectory->setPath(path); });
    if (reads)
        *reads = reader->reads() - readsBefore;
    placeEveryRow(main.dirDirectory);
    placeEveryRow(main.filFiles);
    // grab() renders the window, so painting falls within the time.
    main.grab();
    return msSince(start);
}

void selectFile(Running &run, const QString &rom)
{
    int row = 0;
    while (run.main.filFiles->List(row) != rom)
        ++row;
    run.main.filFiles->selectionModel()->setCurrentIndex(run.main.filFiles->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect);
}

} // namespace bench
