/*
 * Times a click on a file, in µs, beside two floors that read the same two screenshots. Each round
 * the clicked ROM switches between rom00002 and rom00003, chosen by the round's low bit, and the
 * floors read that ROM's two bitmaps.
 */
#include "pictures/Pictures.h"

#include "harness/Timing.h"
#include "pictures/PictureFloors.h"

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/runtime/Program.h>
#include <ui/frmMain.h>

#include <QCoreApplication>
#include <QImageReader>

namespace bench {

Row fileClickRow(Running &run)
{
    run.program.runEvent([&] { run.main.dirDirectory->setPath(run.data.stored()); });
    const auto shot = [&](int round, int which) {
        // Round 0 reads rom00002.gb1.bmp and rom00002.gb2.bmp. Round 1, and the warm-up round −1,
        // since −1 & 1 is 1, read those of rom00003.
        return run.data.shots() + QStringLiteral("/rom0000%1.gb%2.bmp").arg(2 + (round & 1)).arg(which);
    };
    const std::vector<double> m = alternate(
        21, {[&](int round) {
                 // Selecting happens before the clock starts, so only the Click event is timed.
                 selectFile(run, QStringLiteral("rom0000%1.gb").arg(2 + (round & 1)));
                 const Clock::time_point start = Clock::now();
                 run.program.runEvent([&] { run.main.filFiles->Click.raise(); });
                 // Milliseconds times 1000 gives µs, the row's unit.
                 return msSince(start) * 1000;
             },
             [&](int round) {
                 const Clock::time_point start = Clock::now();
                 QImage first = floors::bmpRowsCopied(shot(round, 1));
                 QImage second = floors::bmpRowsCopied(shot(round, 2));
                 const double us = msSince(start) * 1000;
                 if (first.isNull() || second.isNull())
                     qFatal("the real floor cannot read the screenshots");
                 return us;
             },
             [&](int round) {
                 const Clock::time_point start = Clock::now();
                 QImage first = QImageReader(shot(round, 1)).read();
                 QImage second = QImageReader(shot(round, 2)).read();
                 const double us = msSince(start) * 1000;
                 if (first.isNull() || second.isNull())
                     qFatal("the plain floor cannot read the screenshots");
                 return us;
             }});
    // The selections made above choose as a screen reader's do, once the program waits again:
    // that Click comes here, outside the measures.
    QCoreApplication::processEvents();
    // The final true sets goalOnPlain, so the goal of 1.2 is a ratio to the QImageReader floor
    // rather than to the real floor.
    return {QStringLiteral("a file click until the status panel and both 160x144 screenshots are set"),
            QStringLiteral("µs"), m[0],
            {QStringLiteral("reading both files whole and copying their rows into two images"), m[1]},
            {QStringLiteral("decoding the same two files with QImageReader"), m[2]}, QStringLiteral("1.2"),
            QStringLiteral("1.5"), true};
}

} // namespace bench
