// Memory that runs out while a folder is listed. A launcher in a process of its own, under a
// limit on its address space, visits a folder of a million long names (the tests' FUSE file
// system makes them up, so the folder costs no disk): the names of files take their room on
// the reading thread, and the names of subdirectories as much again on the window's thread,
// where the folder list makes a path of each. Wherever it runs out, the launcher says so and
// carries on, both lists stay on one folder, a ROM is that folder and a name in it, and Exit
// saves.

#include "support/Saves.h"
#include "support/ShareCase.h"

#include <core/Launcher.h>
#include <host/os/Names.h>

#include <QElapsedTimer>
#include <QTest>

#include <csignal>

namespace {

constexpr int Names = 1'000'000;
constexpr int NameBytes = 200;
// A visit reads the million names in a few seconds; only a stall takes this long.
constexpr int CaseSeconds = 120;

// Where the memory ran out, as the launcher's message tells it: a read on its thread fails as
// any read that cannot be done, naming the folder; the window's thread says only that memory
// ran out.
enum class Side { Thread, Window, Either };

QString sideName(Side side)
{
    return side == Side::Thread ? QStringLiteral("the reading thread") : QStringLiteral("the window's thread");
}

} // namespace

Q_DECLARE_METATYPE(Side)

class TestMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The limits are the room left when the visit starts. A million names of 200 bytes take
    // some 450 MB on the reading thread, as files or as subdirectories; the folder list then
    // takes some 600 MB more for the paths of as many subdirectories, and the file list little
    // for the order of as many files. Below that, the read runs out early or late; while it
    // runs, the window's thread, which keeps painting, may be the one that asks when nothing
    // is left.
    void folderOfAMillionNamesUnderAMemoryLimit_data()
    {
        QTest::addColumn<bool>("directories"); // what the million names are
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<Side>("side"); // where it runs out
        QTest::newRow("files, 64 MB: early in the read") << false << 64 << Side::Thread;
        QTest::newRow("files, 500 MB: late in the read") << false << 500 << Side::Thread;
        QTest::newRow("directories, 250 MB: during the read") << true << 250 << Side::Either;
        QTest::newRow("directories, 650 MB: the folder list") << true << 650 << Side::Window;
        QTest::newRow("directories, 900 MB: the folder list") << true << 900 << Side::Window;
    }
    void folderOfAMillionNamesUnderAMemoryLimit()
    {
#ifdef PALVANE_UNDER_EMULATOR
        QSKIP("qemu-user takes a limit on the address space and does not apply it, since it would "
              "bound the emulator's own memory too: the launcher would never run out, and would take "
              "all the memory that a million names ask for");
#endif
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves its memory up front, outside what the limit bounds, and ends "
              "the process when an allocation fails rather than let the program hear of it");
#endif
        QFETCH(bool, directories);
        QFETCH(int, megabytes);
        QFETCH(Side, side);
        testing::ShareCase share(CaseSeconds);
        if (!share.whyNotMounted().isEmpty())
            QSKIP(qPrintable(share.whyNotMounted()));
        testing::Sandbox &box = share.box;
        share.writeFile(QStringLiteral("many/.generated"),
                        QStringLiteral("%1 %2 %3").arg(Names).arg(NameBytes)
                            .arg(directories ? QStringLiteral("directory") : QStringLiteral("file")).toUtf8());
        const QString roms = box.makeDir(QStringLiteral("roms"));
        box.writeFile(QStringLiteral("roms/a.gb"), "rom");
        box.writeFile(QStringLiteral("roms/b.gb"), "rom");
        const QString many = share.fs.mounted(QStringLiteral("many"));

        testing::LauncherProcess launcher(box.path());
        QCOMPARE(launcher.until(QStringLiteral("started")).last(), QStringLiteral("started"));
        launcher.run(QStringLiteral("show"));
        launcher.run(QStringLiteral("path ") + roms);
        const QString onRoms = QStringLiteral("lists %1|%1|2").arg(roms);
        QCOMPARE(launcher.run(QStringLiteral("lists")).first(), onRoms);
        QCOMPARE(launcher.run(QStringLiteral("memory %1").arg(megabytes)).first(), QStringLiteral("limited"));

        QElapsedTimer clock;
        clock.start();
        const QStringList visit = launcher.run(QStringLiteral("path ") + many);
        QCOMPARE(visit.last(), QStringLiteral("done"));
        const QStringList boxes = testing::boxesIn(visit);
        QCOMPARE(boxes.size(), 1);
        const bool onThread = boxes[0].contains(QStringLiteral("there is not enough memory to hold its names"));
        qInfo("%s: ran out on %s after %lld ms: %s", QTest::currentDataTag(),
              qPrintable(sideName(onThread ? Side::Thread : Side::Window)), clock.elapsed(), qPrintable(boxes[0]));
        if (side != Side::Either)
            QCOMPARE(onThread ? Side::Thread : Side::Window, side);
        if (onThread) {
            QVERIFY2(boxes[0].startsWith(testing::warningStyle()) && boxes[0].contains(many), qPrintable(boxes[0]));
            QCOMPARE(launcher.run(QStringLiteral("lists")).first(), onRoms);
        } else {
            QVERIFY2(boxes[0].startsWith(testing::warningStyle()) && boxes[0].contains(QLatin1String("not enough memory")),
                     qPrintable(boxes[0]));
            // Either folder, both lists on it: one whose files cannot be shown shows none.
            const QString lists = launcher.run(QStringLiteral("lists")).first();
            if (lists != onRoms) {
                QCOMPARE(lists, QStringLiteral("lists %1|%1|0").arg(many));
                launcher.run(QStringLiteral("path ") + roms);
            }
        }

        // The next ROM chosen is a name of the folder the lists show, under that folder's path.
        launcher.run(QStringLiteral("choose b.gb"));
        const QString rom = roms + host::separator() + QStringLiteral("b.gb");
        QCOMPARE(launcher.run(QStringLiteral("values")).first(), QStringLiteral("values %1|||%2").arg(rom, roms));
        const QStringList exited = launcher.run(QStringLiteral("exit"));
        QVERIFY2(exited.contains(QStringLiteral("ended")), qPrintable(exited.join(QLatin1String(" / "))));
        QCOMPARE(launcher.finish(), QString());
        const QByteArray saved = box.readFile(core::SettingsFileName);
        QCOMPARE(saved.left(2 + rom.toUtf8().size()), testing::record(rom.toUtf8()));
        QCOMPARE(saved.mid(testing::recordAt(4)), testing::record(roms.toUtf8()));
    }

    // A wait that shows its window when no thread can be started (memory short): its busy bar
    // is painted, as ever, the first SIGTERM is read, and once storage answers the launcher
    // saves and ends with status 0.
    void waitWindowWithNoThreadToSpare()
    {
#if defined(Q_OS_WIN) || defined(PALVANE_UNDER_EMULATOR)
        QSKIP("the session's end by a signal, under a limit on the address space, is Linux's");
#else
        testing::ShareCase share(CaseSeconds);
        if (!share.whyNotMounted().isEmpty())
            QSKIP(qPrintable(share.whyNotMounted()));
        share.writeSettings(QStringLiteral("start"), {"/old.gb", "-old", "", testing::stored(share.box.path())});
        share.writeFile(QStringLiteral("roms/a.gb"));
        testing::LauncherProcess launcher(share.fs.mounted(QStringLiteral("start")));
        QCOMPARE(launcher.until(QStringLiteral("started")).last(), QStringLiteral("started"));
        launcher.run(QStringLiteral("show"));
        launcher.run(QStringLiteral("options -new"));
        // Less room than a thread's stack takes.
        if (launcher.run(QStringLiteral("memory 4")).first() != QStringLiteral("limited"))
            QSKIP("no limit on the address space here");
        share.fs.setRule("stall readdir 1");
        launcher.send(QStringLiteral("path ") + share.fs.mounted(QStringLiteral("roms")));
        // Past the moment the wait's window shows and paints.
        QTest::qWait(2000);
        ::kill(pid_t(launcher.processId()), SIGTERM);
        // The read given up still holds the only thread the launcher has: the save at the
        // session's end waits for it until the share answers.
        QTest::qWait(1000);
        share.fs.setRule("");
        QCOMPARE(launcher.until(QStringLiteral("done"), 20000).last(), QStringLiteral("done"));
        QCOMPARE(launcher.finish(), QString());
        QFile settings(share.fs.backing(QStringLiteral("start/") + core::SettingsFileName));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("-new"));
#endif
    }
};

QTEST_MAIN(TestMemory)
#include "tst_memory.moc"
