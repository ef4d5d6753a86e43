/*
 * Builds the start-up and memory rows from child processes. spawn starts this program as a child
 * with a width, a height and, optionally, a directory to list. It reads back the two fields the
 * child prints: the milliseconds since childStarted and the peak resident KiB, which spawn turns
 * into MiB. launcherChild and bareWindowChild are the child sides, and each prints that line once
 * its window is grabbed. The rows alternate launcher children with bare-window children, or with
 * launcher children in another folder.
 */
#include "startup/Startup.h"

#include "harness/Children.h"
#include "harness/Launcher.h"
#include "harness/Timing.h"
#include "listing/ListingFloors.h"
#include "startup/StartupFloors.h"

#include <host/runtime/Program.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>

#include <cstdio>

namespace bench {
namespace {

qint64 peakResidentKiB()
{
    // VmHWM is the peak resident set. A line such as "VmHWM:    123456 kB" gives 123456, and a
    // missing file or line gives −1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The child's application, set as the launcher's own main sets it.
void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("palvane"));
    QApplication::setQuitOnLastWindowClosed(false);
}

struct ChildResult {
    double ms;
    double mib;
};

ChildResult spawn(const QString &mode, const QString &workDir, QSize size, const QString &listed = QString())
{
    QStringList arguments = {QString::number(size.width()), QString::number(size.height())};
    if (!listed.isEmpty())
        arguments << listed;
    const std::optional<QList<QByteArray>> fields = runChild(mode, arguments, workDir, 60000);
    if (!fields)
        qFatal("the %s child failed", qPrintable(mode));
    // Field 0 is the milliseconds and field 1 the KiB, divided by 1024 to give MiB.
    return {fields->value(0).toDouble(), fields->value(1).toDouble() / 1024};
}

ChildResult launcher(const QString &workDir, QSize size)
{
    return spawn(QStringLiteral("launcher"), workDir, size);
}

ChildResult bareWindow(const QString &workDir, QSize size, const QString &listed = QString())
{
    return spawn(QStringLiteral("bare"), workDir, size, listed);
}

} // namespace

QSize launcherSize()
{
    // A main form built in this process only to read its size, which every child window is then
    // given.
    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    return ui::frmMain(forms).size();
}

int launcherChild(int argc, char **argv)
{
    const Clock::time_point started = childStarted(argv);
    QApplication app(argc, argv);
    setUpApplication();
    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    ui::frmMain &main = startLauncher(forms);
    main.grab();
    const double ms = msSince(started);
    // The line spawn parses: milliseconds with three decimals, then KiB.
    std::printf("%.3f %lld\n", ms, peakResidentKiB());
    std::fflush(stdout);
    return 0;
}

int bareWindowChild(int argc, char **argv)
{
    const Clock::time_point started = childStarted(argv);
    QApplication app(argc, argv);
    setUpApplication();
    const QStringList args = childArguments();
    auto window = floors::bareMainWindow(QSize(args.value(0).toInt(), args.value(1).toInt()));
    window->show();
    // The plain listing runs only where a third argument names a directory. The grab below follows
    // it, so the time covers both the window and the listing.
    const std::vector<std::string> names =
        args.size() > 2 ? floors::readdirStrcasecmpListing(args.at(2)) : std::vector<std::string>();
    window->grab();
    const double ms = msSince(started);
    std::printf("%.3f %lld\n", ms, peakResidentKiB());
    std::fflush(stdout);
    return 0;
}

QList<Row> startupRows(const Data &data, QSize size)
{
    const QString bareWhat = QStringLiteral("bare main window with menu bar and two-panel status bar, until painted");
    const QString bareListingWhat = QStringLiteral("the bare window and the plain listing of the stored directory");
    QList<Row> rows;
    // Two rows: work() with the first figure's goal and limit, then workLarge() with empty goal
    // and limit, whose real floor refers back to the row above.
    for (const bool first : {true, false}) {
        const QString work = first ? data.work() : data.workLarge();
        const QString figure = first ? QStringLiteral("start-up until the main window is painted (10,000 ROMs stored, both screenshots present)")
                                     : QStringLiteral("the same start-up with 640x576 screenshots");
        const std::vector<double> m =
            alternate(ProcessRounds, {[&](int) { return launcher(work, size).ms; },
                                      [&](int) { return bareWindow(work, size).ms; },
                                      [&](int) { return bareWindow(work, size, data.stored()).ms; }});
        rows.append({figure, QStringLiteral("ms"), m[0], {first ? bareWhat : QStringLiteral("the bare main window above"), m[1]},
                     {bareListingWhat, m[2]}, first ? QStringLiteral("1.15") : QString(),
                     first ? QStringLiteral("1.4") : QString()});
    }
    return rows;
}

Row memoryRow(const Data &data, QSize size)
{
    // Only 5 rounds, and only the MiB field is kept. All three measures use workBig(), and the
    // plain floor lists big().
    const std::vector<double> m = alternate(5, {[&](int) { return launcher(data.workBig(), size).mib; },
                                                [&](int) { return bareWindow(data.workBig(), size).mib; },
                                                [&](int) { return bareWindow(data.workBig(), size, data.big()).mib; }});
    return {QStringLiteral("peak resident memory with the 100,000-file directory shown (stored, so shown at start-up)"),
            QStringLiteral("MiB"), m[0], {QStringLiteral("the bare main window above"), m[1]},
            {QStringLiteral("the bare window holding the plain listing of the 100,000 files"), m[2]},
            QStringLiteral("1.3"), QStringLiteral("1.5")};
}

// Nothing the launcher does at start-up should grow with the folder it is started in.
Row startFolderRow(const Data &data, QSize size)
{
    // Two folders, of 200,000 and of 10 files. The small one's start-up serves as both floors, so
    // a goal of 1.05 lets the big folder cost at most 5% more.
    const QString big = startFolder(data, 200000);
    const QString small = startFolder(data, 10);
    const std::vector<double> m = alternate(ProcessRounds, {[&](int) { return launcher(big, size).ms; },
                                                            [&](int) { return launcher(small, size).ms; }});
    const Floor same{QStringLiteral("the same start-up in a folder of 10 files"), m[1]};
    return {QStringLiteral("start-up until the main window is painted, started in a folder of 200,000 files "
                           "that holds the settings file (10,000 ROMs stored)"),
            QStringLiteral("ms"), m[0], same, same, QStringLiteral("1.05"), QStringLiteral("1.2")};
}

} // namespace bench
