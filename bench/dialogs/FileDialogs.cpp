#include "dialogs/FileDialogs.h"

#include "harness/Children.h"
#include "harness/Results.h"
#include "harness/Timing.h"
#include "listing/Listing.h"

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/runtime/Program.h>
#include <ui/frmMain.h>

#include <QApplication>
#include <QFileDialog>
#include <QListView>

#include <cstdio>

namespace bench {
namespace {

// What the dialog shows once it has read and sorted a whole directory: how many rows, and the
// first and last.
struct DialogList {
    int rows = 0;
    QString first;
    QString last;
    bool operator==(const DialogList &) const = default;
};

DialogList dialogList(const QListView *view)
{
    const QAbstractItemModel *model = view->model();
    const int rows = model->rowCount(view->rootIndex());
    if (rows == 0)
        return {};
    return {rows, model->index(0, 0, view->rootIndex()).data().toString(),
            model->index(rows - 1, 0, view->rootIndex()).data().toString()};
}

// Opens Qt's own file dialog (not the platform's) on `path` with the filter "*.gb" and waits
// until it shows `complete`; returns the milliseconds from the dialog's creation until that
// list was painted. With no list given, it waits until its list has not changed for two
// seconds, takes that for complete, and returns when it last changed. Negative when `limitMs`
// passed first.
double openFileDialog(const QString &path, DialogList *complete, double limitMs)
{
    const Clock::time_point start = Clock::now();
    QFileDialog dialog(nullptr, QStringLiteral("Choose a ROM"), path, QStringLiteral("Game Boy ROMs (*.gb)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.show();
    const auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        qFatal("the file dialog has no list view");
    const bool known = complete->rows > 0;
    DialogList shown;
    double changedMs = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const DialogList now = dialogList(view);
        if (known && now == *complete)
            break;
        if (!(now == shown)) {
            shown = now;
            changedMs = msSince(start);
        } else if (!known && shown.rows > 0 && msSince(start) - changedMs > 2000) {
            *complete = shown;
            return changedMs;
        }
        if (msSince(start) > limitMs)
            return -1;
    }
    dialog.grab();
    return msSince(start);
}

// Negative when the dialog did not show all `rows` within a minute.
double spawnDialog(const QString &path, int rows)
{
    const std::optional<QList<QByteArray>> fields =
        runChild(QStringLiteral("dialog"), {path}, QString(), 90000);
    if (!fields)
        return -1;
    const double ms = fields->value(0).toDouble();
    return ms > 0 && fields->value(1).toInt() == rows ? ms : -1;
}

struct Chooser {
    QString directory;
    double launcher;
    double dialog; // negative: the dialog had not shown the whole list within a minute
    double real;
};

// The million-file directory, where there is one, takes one round.
QList<Chooser> chooserRows(Running &run)
{
    const QString &huge = run.data.huge;
    QList<Chooser> choosers;
    for (const bool small : {true, false}) {
        const QString path = small ? run.data.stored() : run.data.big();
        const QString label = small ? QStringLiteral("10,000 files") : QStringLiteral("100,000 files");
        const int roundsHere = small ? 5 : 3;
        DialogList complete;
        run.program.runEvent([&] { run.main.dirDirectory->setPath(path); });
        const size_t expected = size_t(run.main.filFiles->ListCount());
        // It shows the ten subdirectories and the ROMs, as the launcher's two lists do. A dialog
        // that shows less, or never settles, is reported as not done and the run goes on.
        if (openFileDialog(path, &complete, 120000) < 0 || complete.rows != int(expected) + 10) {
            std::printf("the file dialog showed %d entries of %s, not the %zu expected\n", complete.rows,
                        qPrintable(path), expected + 10);
            choosers.append({label, chooseDirectory(run, path), -1, timeRealListingFloor(path, expected)});
            continue;
        }
        const std::vector<double> m = alternate(roundsHere, {[&](int) { return chooseDirectory(run, path); },
                                                             [&](int) {
                                                                 DialogList target = complete;
                                                                 const double ms = openFileDialog(path, &target, 120000);
                                                                 // Never done counts as the two minutes it was given.
                                                                 return ms < 0 ? 120000.0 : ms;
                                                             },
                                                             [&](int) { return timeRealListingFloor(path, expected); }});
        choosers.append({label, m[0], m[1], m[2]});
    }
    if (!huge.isEmpty()) {
        // One round: the dialog holds a million files' details.
        run.program.runEvent([&] { run.main.dirDirectory->setPath(huge); });
        const int files = run.main.filFiles->ListCount();
        const double dialogMs = spawnDialog(huge, files + 10);
        const double launcherMs = chooseDirectory(run, huge);
        choosers.append({QStringLiteral("1,000,000 files (one round)"), launcherMs, dialogMs,
                         timeRealListingFloor(huge, size_t(files))});
    }
    return choosers;
}

QString chooserTable(const QList<Chooser> &choosers)
{
    QString out = QStringLiteral("| directory | the launcher | Qt's QFileDialog (non-native, \"*.gb\") | launcher ÷ "
                                 "QFileDialog | real floor | launcher ÷ real floor | goal | must not exceed |\n"
                                 "|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Chooser &c : choosers) {
        const bool finished = c.dialog > 0;
        out += QStringLiteral("| %1 | %2 ms | %3 | %4 | %5 ms | %6 | 0.5 | 1.0 |\n")
                   .arg(c.directory, number(c.launcher),
                        finished ? number(c.dialog) + QStringLiteral(" ms") : QStringLiteral("not done in its time"),
                        finished ? ratioCell(c.launcher / c.dialog, QStringLiteral("1.0")) : QStringLiteral("—"),
                        number(c.real), QString::number(c.launcher / c.real, 'f', 2));
    }
    return out;
}

} // namespace

QString fileDialogSection(Running &run)
{
    return QStringLiteral("\nQt's own file chooser beside the launcher, until the complete sorted list is shown:\n\n")
        + chooserTable(chooserRows(run));
}

int fileDialogChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    DialogList complete;
    const double ms = openFileDialog(childArguments().value(0), &complete, 60000);
    std::printf("%.3f %d\n", ms, complete.rows);
    std::fflush(stdout);
    return 0;
}

} // namespace bench
