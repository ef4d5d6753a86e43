/*
 * Measures three storage figures, each against its floors: a directory read on a thread of its own
 * against the same read made directly, a ROM click whose screenshots lie on a FUSE share that
 * delays every call, and the settings window's Close and Save against an all-or-nothing save and
 * an in-place write. Each row hands its actions to alternate, and m[i] is the figure of the i-th
 * action. The share rows mount a testing::StallFs in a scratch directory, copy the screenshots
 * into its backing store, point the screenshot box at the mount for the rounds, and put the local
 * directory back afterwards.
 */
#include "storage/Storage.h"

#include "harness/Timing.h"
#include "storage/StorageFloors.h"

#include "support/StallFs.h"

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/listing/ReadingThread.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace bench {
namespace {

// A share that answers every call after this many milliseconds, as a NAS does.
constexpr int ShareDelayMs = 50;

// The calls the share was asked since the last time, once every file opened has been released:
// the kernel hands the file system a close after the program's close has returned.
QStringList settledCalls(testing::StallFs &fs)
{
    // Taking the calls first also empties whatever earlier steps left, so callers use it both to
    // start a round from nothing and to collect that round's calls.
    QStringList calls = fs.takeCalls();
    const Clock::time_point start = Clock::now();
    // Polls every 5 ms until each open has its release, giving up after 10 s; for example, calls
    // holding two opens and one release keep it polling.
    while (testing::StallFs::count(calls, QStringLiteral("open")) > testing::StallFs::count(calls, QStringLiteral("release"))
           && msSince(start) < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        calls += fs.takeCalls();
    }
    return calls;
}

// How many calls of each operation, in the order first made: "getattr 4, open 2, ...".
QString callsByOperation(const QStringList &calls)
{
    // Two parallel lists keep the order in which operations first appear; for example, "getattr
    // /a", "open /a", "getattr /b" give "getattr 2, open 1". An empty list gives an empty text.
    QStringList ops;
    QList<int> counts;
    for (const QString &call : calls) {
        // The operation is the text before the first space of the call.
        const QString op = call.section(QLatin1Char(' '), 0, 0);
        const qsizetype at = ops.indexOf(op);
        if (at < 0) {
            ops.append(op);
            counts.append(1);
        } else {
            ++counts[at];
        }
    }
    QStringList parts;
    for (qsizetype i = 0; i < ops.size(); ++i)
        parts << QStringLiteral("%1 %2").arg(ops[i]).arg(counts[i]);
    return parts.join(QStringLiteral(", "));
}

} // namespace

Row backgroundReadRow(const Data &data)
{
    host::StorageWaits waits;
    const auto timed = [&](bool background) {
        const Clock::time_point start = Clock::now();
        const host::Result<host::DirectoryEntries> read =
            background ? host::readInBackground(waits, data.stored()) : host::readDirectly(data.stored());
        const double ms = msSince(start);
        // Either path must return exactly 10,000 names, files and directories together, so a
        // failed or partial read aborts the run instead of passing for a fast one.
        if (!read || read->files.size() + read->directories.size() != 10'000)
            qFatal("the read of %s failed", qPrintable(data.stored()));
        return ms;
    };
    // m[0] is the threaded read and m[1] the direct one; the direct read stands as both floors of
    // the row.
    const std::vector<double> m =
        alternate(Rounds * 3, {[&](int) { return timed(true); }, [&](int) { return timed(false); }});
    const Floor direct{QStringLiteral("the same read on the window's thread (its subdirectories sorted, as on the thread)"), m[1]};
    return {QStringLiteral("a read of 10,000 names on a thread of its own while the window's thread waits"),
            QStringLiteral("ms"), m[0], direct, direct, QStringLiteral("1.1"), QStringLiteral("1.3")};
}

// The share is the tests' FUSE file system; the floor reads the same two files whole as `cat`
// does on the same share. Two ROMs in turn, as the file click row does.
QList<Row> shareClickRows(Running &run)
{
    const QString callsFigure = QStringLiteral("FUSE calls of a file click whose screenshots are on a share "
                                               "answering every call after %1 ms").arg(ShareDelayMs);
    const QString timeFigure = QStringLiteral("a file click on that share until the status panel and both "
                                              "160x144 screenshots are set");
    const QString floorWhat = QStringLiteral("reading both files whole as cat does (open, fstat, read, close) on the same share");
    // The share is mounted in a scratch directory under the data root, which is removed when
    // scratch goes out of scope.
    QTemporaryDir scratch(run.data.root + QStringLiteral("/share-XXXXXX"));
    testing::StallFs fs(scratch.path());
    // Without a mount, both rows come back with a zero figure, no floors and the mount's reason,
    // so the rest of the run goes on.
    if (!fs.whyNotMounted().isEmpty()) {
        std::printf("the share rows are not measured: %s\n", qPrintable(fs.whyNotMounted()));
        return {{callsFigure, QStringLiteral("calls"), 0, {}, {}, QStringLiteral("1.0"), QStringLiteral("1.2"), false, fs.whyNotMounted()},
                {timeFigure, QStringLiteral("ms"), 0, {}, {}, QStringLiteral("1.0"), QStringLiteral("1.2"), false, fs.whyNotMounted()}};
    }
    QDir().mkpath(fs.backing(QStringLiteral("shots")));
    // The round's parity picks the ROM; for example, round 5 and which 2 give "rom00003.gb2.bmp",
    // and round 4 and which 1 give "rom00002.gb1.bmp".
    const auto shotName = [](int round, int which) {
        return QStringLiteral("rom0000%1.gb%2.bmp").arg(2 + (round & 1)).arg(which);
    };
    // Rom 0 and rom 1 have the same parities as even and odd rounds, so these four copies cover
    // every screenshot that either action asks for. They go into the backing store, not through
    // the mount.
    for (int rom = 0; rom < 2; ++rom)
        for (int which = 1; which <= 2; ++which)
            if (!QFile::copy(run.data.shots() + QLatin1Char('/') + shotName(rom, which),
                             fs.backing(QStringLiteral("shots/") + shotName(rom, which))))
                qFatal("cannot copy the screenshots onto the share");
    // Kept so that the screenshot directory can be put back once the rounds end.
    const QString localShots = run.forms.txtScreen().Text();
    run.program.runEvent([&] {
        run.forms.txtScreen().setText(fs.mounted(QStringLiteral("shots")));
        run.main.dirDirectory->setPath(run.data.stored());
    });
    // The 50 ms delay is set only after the copies and the setup, so that only the measured rounds
    // are slowed.
    fs.setRule("delay * " + QByteArray::number(ShareDelayMs));
    settledCalls(fs);

    std::vector<double> clickCalls, catCalls;
    QString clickOps, catOps;
    const std::vector<double> m = alternate(
        Rounds, {[&](int round) {
                     // The selection and the settle both come before the clock starts, so the
                     // calls and time counted are the click's alone.
                     selectFile(run, QStringLiteral("rom0000%1.gb").arg(2 + (round & 1)));
                     settledCalls(fs);
                     const Clock::time_point start = Clock::now();
                     run.program.runEvent([&] { run.main.filFiles->Click.raise(); });
                     const double ms = msSince(start);
                     // Both pictures must be set, or the round would have timed a failed load.
                     if (run.main.Picture1->picture().isNull() || run.main.Picture2->picture().isNull())
                         qFatal("a click did not show the screenshots on the share");
                     const QStringList calls = settledCalls(fs);
                     // Only rounds numbered zero or above add to the counts, and the breakdown
                     // kept is that of the last such round.
                     if (round >= 0) {
                         clickCalls.push_back(calls.size());
                         clickOps = callsByOperation(calls);
                     }
                     return ms;
                 },
                 [&](int round) {
                     settledCalls(fs);
                     const Clock::time_point start = Clock::now();
                     // Reads the same two files as the click of the same parity. The && skips the
                     // second read when the first fails.
                     const bool read = floors::readWholeAsCat(fs.mounted(QStringLiteral("shots/") + shotName(round, 1))) > 0
                         && floors::readWholeAsCat(fs.mounted(QStringLiteral("shots/") + shotName(round, 2))) > 0;
                     const double ms = msSince(start);
                     if (!read)
                         qFatal("the floor cannot read the screenshots on the share");
                     const QStringList calls = settledCalls(fs);
                     if (round >= 0) {
                         catCalls.push_back(calls.size());
                         catOps = callsByOperation(calls);
                     }
                     return ms;
                 }});
    // An empty rule lifts the delay before the screenshot directory is put back.
    fs.setRule(QByteArray());
    run.program.runEvent([&] { run.forms.txtScreen().setText(localShots); });
    QCoreApplication::processEvents(); // as after the file click's rounds
    std::printf("a click asks the share: %s\nreading the two files as cat does asks it: %s\n", qPrintable(clickOps),
                qPrintable(catOps));
    // The calls floor is the median of cat's counts, with its breakdown in the label, as the
    // click's own breakdown is in the figure's label.
    const Floor callsFloor{floorWhat + QStringLiteral(" (%1)").arg(catOps), median(catCalls)};
    const Floor timeFloor{floorWhat, m[1]};
    return {{callsFigure + QStringLiteral(" (%1)").arg(clickOps), QStringLiteral("calls"), median(clickCalls),
             callsFloor, callsFloor, QStringLiteral("1.0"), QStringLiteral("1.2")},
            {timeFigure, QStringLiteral("ms"), m[0], timeFloor, timeFloor, QStringLiteral("1.0"), QStringLiteral("1.2")}};
}

// Against the same 512 bytes saved all or nothing, and written in place.
Row closeAndSaveRow(Running &run)
{
    ui::frmSettings &settings = run.forms.settings();
    const QString settingsPath = run.data.work() + QStringLiteral("/Gameboy.INI");
    // A first close leaves the settings file holding the current records; its first four records
    // become the bytes that both floors write.
    settings.cmdClose_Click();
    QFile saved(settingsPath);
    saved.open(QIODevice::ReadOnly);
    const QByteArray records = saved.read(4 * host::RecordLength);
    saved.close();
    // The all-or-nothing save goes into a directory of its own, so that the launcher's file and
    // its mark as the one writer stay untouched.
    const QString floorDir = run.data.root + QStringLiteral("/save-floor");
    QDir().mkpath(floorDir);
    const floors::AllOrNothingSave allOrNothing(floorDir);
    const std::vector<double> m = alternate(
        Rounds,
        {[&](int) {
             // Each round shows the window first, because Close and Save hides it.
             settings.Show();
             const Clock::time_point start = Clock::now();
             run.program.runEvent([&] { settings.cmdClose_Click(); });
             return msSince(start);
         },
         [&](int) {
             const Clock::time_point start = Clock::now();
             const QByteArray again = allOrNothing.saveAndReadBack(records);
             const double ms = msSince(start);
             if (again != records)
                 qFatal("the real floor's save did not read back");
             return ms;
         },
         [&](int) {
             // Writes the same bytes back into the launcher's own settings file, so its content is
             // unchanged.
             QFile file(settingsPath);
             const Clock::time_point start = Clock::now();
             const QByteArray again = floors::writeInPlaceAndReadBack(file, records);
             const double ms = msSince(start);
             if (again != records)
                 qFatal("the settings file did not read back");
             return ms;
         }});
    return {QStringLiteral("\"Close and Save\" (save, start-up sequence again, hide) with 10,000 files shown"),
            QStringLiteral("ms"), m[0],
            {QStringLiteral("an all-or-nothing save of 512 bytes (a new file, fsync, rename, fsync of the "
                            "directory) read back"),
             m[1]},
            {QStringLiteral("writing and reading 512 bytes in place, nothing handed to the disk"), m[2]},
            QString(), QString()};
}

} // namespace bench
