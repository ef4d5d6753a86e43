// Times what the launcher does on every start and every click, each figure beside two floors:
// the real floor, the least that the best known way of doing the same job costs on this
// machine, and the plain floor, what a plain program doing it costs. Both are measured in the
// same run in rounds that take turns with the figure's, so that all see the same caches and the
// same load.
//
//   palvane_bench [results.md [data-dir]]   runs everything, prints the tables and writes them
//
// Each area of the launcher is a folder: its rows (Area.cpp) and its floors (AreaFloors.cpp,
// built apart from the launcher's code, see CMakeLists.txt). harness/ holds what they share:
// the data, the child processes, the rounds and the table. This file only puts the rows in
// order; a new area is a folder of its own, its files in CMakeLists.txt, its rows here, and
// its child processes, where it has any, in runAsChild().

#include "dialogs/FileDialogs.h"
#include "gamepad/Gamepad.h"
#include "harness/Launcher.h"
#include "harness/Results.h"
#include "listing/Listing.h"
#include "pictures/Pictures.h"
#include "startup/Startup.h"
#include "storage/Storage.h"

#include <host/controls/FileListBox.h>
#include <host/os/Session.h>
#include <host/runtime/Program.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The offscreen platform warns of every window call it cannot honour; only failures matter here.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QString absolutePathOfArgument(int index)
{
    const QString argument = QCoreApplication::arguments().value(index);
    return argument.isEmpty() ? QString() : QFileInfo(argument).absoluteFilePath();
}

// This program started as a child, for a measure that takes a process of its own
// (harness/Children.h): each mode is the area's that measures it.
int runAsChild(int argc, char *argv[])
{
    const QByteArrayView mode(argv[2]);
    if (mode == "launcher")
        return bench::launcherChild(argc, argv);
    if (mode == "bare")
        return bench::bareWindowChild(argc, argv);
    if (mode == "dialog")
        return bench::fileDialogChild(argc, argv);
    if (mode == "idle")
        return bench::idleChild(argc, argv);
    qFatal("no child %s", argv[2]);
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace bench;
    // As the launcher's own main does, for the launcher and its floors alike.
    host::useOneHeap();
    qInstallMessageHandler(quietMessages);
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runAsChild(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("palvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QString resultsFile = absolutePathOfArgument(1);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/palvane-bench-XXXXXX"));
    if (!dir.isValid())
        qFatal("cannot create a temporary directory");
    // Where the data kept between runs lives; without it the million-file rows are left out.
    const Data data = generate(dir.path(), absolutePathOfArgument(2));

    // Start-up and memory first, in child processes, while this process is still small and quiet.
    QDir::setCurrent(data.root);
    const QSize size = launcherSize();
    QList<Row> rows = startupRows(data, size);
    rows.append(memoryRow(data, size));
    rows.append(startFolderRow(data, size));
    rows.append(gamepadRows(data, size));

    // Then the launcher in this process.
    QDir::setCurrent(data.work());
    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    ui::frmMain &main = startLauncher(forms);
    main.grab();
    Running run{data, program, forms, main};

    rows.append(backgroundReadRow(data));
    rows.append(choosingRows(run));
    rows.append(fileClickRow(run));
    rows.append(shareClickRows(run));
    rows.append(closeAndSaveRow(run));
    const QString dialogs = fileDialogSection(run);
    const QString pieces = piecesSection(data, main.filFiles->size());

    writeResults(table(rows) + dialogs + pieces, resultsFile);
    program.End();
    return 0;
}
