// Saves of the settings file are all or nothing, and one launcher writes it: saves failing at
// each change they make, launchers killed while saving, two launchers in one folder, files
// that cannot be written, and the question asked at Exit. What only a POSIX system or only
// Windows can make is in tst_saves_posix.cpp and tst_saves_windows.cpp.

#include "support/Sandbox.h"
#include "support/Saves.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/SimpleControls.h>
#include <support/ScopedDiskFault.h>
#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>

using testing::boxesIn;
using testing::busyFile;
using testing::exitQuestionStyle;
using testing::LauncherProcess;
using testing::leftovers;
using testing::overlaid;
using testing::record;
using testing::settingsFile;
using testing::warningStyle;

// Qt Test runs each private slot as one test, and feeds a slot ending in _data to the slot of the
// same name row by row, so each QFETCH reads the current row's column.
class TestSaves : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row replays every failing change with one errno, so both an I/O error and a full disk
    // must produce the same all-or-nothing outcomes.
    void saveFailingAtEachChange_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("I/O error") << EIO;
        QTest::newRow("disk full") << ENOSPC;
    }
    // Where files have no POSIX mode, or the system does not tell which files the process holds
    // open, those parts are left out.
    void saveFailingAtEachChange()
    {
        QFETCH(int, error);
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        // The old values differ from the new ones, so a kept file and a replaced file can be told
        // apart; saved is built from old by overlaid, with the values set on the form below, as
        // the only acceptable new content.
        const QByteArray old = busyFile({"/old/long/rom.gb", "-old -options", "/old/shots", roms.toUtf8()});
        box.writeFile(core::SettingsFileName, old);
        // A known mode is set first, so every attempt can be checked to leave it unchanged,
        // whether the save failed or succeeded.
        if (testing::filesHaveModes())
            QVERIFY(testing::setMode(box.path(core::SettingsFileName), 0640));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        // The launcher's file number is kept so reads through program.files() can be compared with
        // the bytes on disk after each attempt.
        const host::Integer fileNum = main.launcher().state().intFileNum;
        main.launcher().state().strRomPath = QStringLiteral("/n.gb");
        forms.txtCommand().setText(QStringLiteral("-n"));
        // An empty screen text is expected back as the empty third value in saved.
        forms.txtScreen().setText(QString());
        const QByteArray saved = overlaid(old, {"/n.gb", "-n", "", roms.toUtf8()});

        int keptOld = 0;
        int madeNew = 0;
        bool done = false;
        // nth picks which disk change ScopedDiskFault makes fail: nth = 1 fails the first, nth = 2
        // the second, and so on. Once nth passes the last change, no fault fires, SaveRecord
        // returns and done ends the loop; 20 is only a cap.
        for (int nth = 1; nth <= 20 && !done; ++nth) {
            QString said;
            {
                // The fault lives only in this block, so the checks after it read the file without
                // a fault armed.
                host::ScopedDiskFault fault(nth, error);
                try {
                    main.SaveRecord();
                    done = true;
                } catch (const host::RuntimeError &failure) {
                    said = failure.description();
                }
            }
            const QString at = QStringLiteral("change %1: ").arg(nth);
            if (testing::filesHaveModes())
                QCOMPARE(testing::modeOf(box.path(core::SettingsFileName)), 0640);
            // Checked before the done test, so the successful save must also leave no stray file
            // behind.
            QVERIFY2(leftovers(box.path()).isEmpty(), qPrintable(at + leftovers(box.path()).join(", ")));
            if (done)
                break;
            // A failure must name the settings file and the system's own text for this errno, as
            // strerror gives it in the local encoding.
            QVERIFY2(said.contains(box.path(core::SettingsFileName)) && said.contains(QString::fromLocal8Bit(std::strerror(error))),
                     qPrintable(at + said));
            const QByteArray now = box.readFile(core::SettingsFileName);
            // The file must hold either the old bytes or all of the new ones after every failure.
            if (now == old) {
                // After one attempt has left the new bytes, every later attempt starts from them,
                // so seeing old again would mean a save went backwards.
                QVERIFY2(madeNew == 0, qPrintable(at + "the old file came back"));
                QCOMPARE(box.program.files().Get(fileNum, 2), QStringLiteral("-old -options")); // reads agree with the file
                ++keptOld;
            } else {
                // Only the flush of the rename itself comes after it.
                QCOMPARE(now, saved);
                // The one failure that leaves the new bytes must say it could not confirm the
                // save, not that it failed.
                QVERIFY2(said.contains(QStringLiteral("could not confirm")), qPrintable(at + said));
                ++madeNew;
            }
        }
        // Reaching 20 without a clean save fails here rather than passing on counts alone.
        QVERIFY(done);
        // Creating, writing, its permissions, its flush and the rename, then the folder's flush.
        QVERIFY2(keptOld >= 5 && madeNew == 1, qPrintable(QStringLiteral("%1 old, %2 new").arg(keptOld).arg(madeNew)));
        QCOMPARE(box.readFile(core::SettingsFileName), saved);
        // Reading field 1 through the same file number gives the new value, so the number follows
        // the file that replaced the old one.
        QCOMPARE(box.program.files().Get(fileNum, 1), QStringLiteral("/n.gb"));
        // The file number holds the new file; nothing holds a replaced one.
        if (const std::optional<QStringList> open = testing::openFileNames()) {
            // The list is checked only where openFileNames returns one; a name marked "(deleted)"
            // would be a handle still open on an unlinked file.
            QVERIFY2(open->contains(box.path(core::SettingsFileName)), qPrintable(open->join(", ")));
            QVERIFY2(open->filter(QStringLiteral("(deleted)")).isEmpty(), qPrintable(open->join(", ")));
        }
    }

    void killedWhileSavingLeavesOneWholeFile()
    {
        testing::Sandbox box;
        // Texts of one length, so that each save leaves one of three files.
        const QByteArray initial = busyFile({"/r.gb", "-init", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, initial);
        const QByteArray first = overlaid(initial, {"/r.gb", "-aaaa", "/s", box.path().toUtf8()});
        const QByteArray second = overlaid(initial, {"/r.gb", "-bbbb", "/s", box.path().toUtf8()});

        QMap<QString, int> seen;
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        // At least 8 kills always run; after that the loop stops at 40 kills or once 30 seconds
        // have passed, whichever comes first.
        for (; kills < 40 && (kills < 8 || clock.elapsed() < 30000); ++kills) {
            LauncherProcess launcher(box.path());
            launcher.send("loop -aaaa -bbbb");
            QCOMPARE(launcher.until("looping").last(), QStringLiteral("looping"));
            // A random pause of up to 20 ms (bounded takes microseconds here) spreads the kills
            // over different points of the save loop.
            QThread::usleep(QRandomGenerator::global()->bounded(20000));
            launcher.kill();
            const QByteArray now = box.readFile(core::SettingsFileName);
            // On failure, the bytes are printed in hex, since a torn file need not be readable
            // text.
            QVERIFY2(now == initial || now == first || now == second,
                     qPrintable(QStringLiteral("after kill %1: %2").arg(kills).arg(QString::fromLatin1(now.toHex()))));
            ++seen[now == first ? "first" : now == second ? "second" : "initial"];
            // Stray files left by a kill are only counted here; the check that they are cleared
            // comes after the next start.
            seen["left a new file"] += leftovers(box.path()).isEmpty() ? 0 : 1;
        }
        qInfo() << kills << "kills:" << seen;
        // The next launcher to hold the file clears what a killed save left.
        box.start();
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    void twoLaunchersInOneFolder()
    {
        testing::Sandbox box;
        box.writeFile(core::SettingsFileName, settingsFile({"/r.gb", "-stored", "", box.path().toUtf8()}));
        LauncherProcess first(box.path());
        // The first launcher takes the file and starts with no box at all.
        QCOMPARE(boxesIn(first.until("started")), QStringList());
        LauncherProcess second(box.path());
        const QStringList said = boxesIn(second.until("started"));
        QVERIFY2(said.size() == 1 && said[0].startsWith(warningStyle()) && said[0].contains("Another launcher")
                     && said[0].contains(box.path(core::SettingsFileName)),
                 qPrintable(said.join(" / ")));
        // The stored values are still read and shown by the second launcher, joined by '|'; the
        // third value is empty.
        QVERIFY(second.run("values").contains("values /r.gb|-stored||" + box.path())); // read and shown

        second.run("options -second");
        // The second launcher's save is refused with one box, before the first launcher saves, so
        // the bytes read next can only come from the first.
        const QStringList refused = boxesIn(second.run("save"));
        QVERIFY2(refused.size() == 1 && refused[0].contains("Another launcher"), qPrintable(refused.join(" / ")));
        first.run("options -first");
        QCOMPARE(boxesIn(first.run("save")), QStringList());
        const QByteArray saved = box.readFile(core::SettingsFileName);
        // The compared span is 2 bytes plus the 6 characters of "-first", the size of
        // record("-first").
        QCOMPARE(saved.mid(testing::recordAt(2), 2 + 6), record("-first"));

        // Its Exit asks; No keeps it running, Yes ends it without touching the file.
        QStringList exiting = second.run("exit");
        // The first Exit shows one question and must not end the launcher.
        QVERIFY2(boxesIn(exiting).size() == 1 && boxesIn(exiting)[0].startsWith(exitQuestionStyle())
                     && boxesIn(exiting)[0].contains("Another launcher") && !exiting.contains("ended"),
                 qPrintable(exiting.join(" / ")));
        second.run("answer yes");
        // After the yes answer, a second exit ends it.
        QVERIFY(second.run("exit").contains("ended"));
        QCOMPARE(second.finish(), QString());
        // The second launcher ended without writing, so the first launcher's save is still there.
        QCOMPARE(box.readFile(core::SettingsFileName), saved);

        // The lock goes with its holder, however that ends.
        first.kill();
        LauncherProcess third(box.path());
        // With the holder killed, a new launcher gets no warning box.
        QCOMPARE(boxesIn(third.until("started")), QStringList());
        QVERIFY(third.run("exit").contains("ended"));
        QCOMPARE(third.finish(), QString());
    }

    void fileThatCannotBeWritten_data()
    {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("othersOnly"); // the fault needs the file to belong to another user
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << 0444 << 0777 << false << "Permission denied";
        QTest::newRow("another user's file") << 0644 << 0777 << true << "Permission denied";
        // A folder of mode 0555 blocks creating a new file beside the settings file as well as
        // writing the file itself.
        QTest::newRow("read-only file in a read-only folder") << 0444 << 0555 << false << "Permission denied";
    }
    void fileThatCannotBeWritten()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, othersOnly);
        QFETCH(QString, reason);
        // Without a POSIX mode, a file's read-only mark is all of its mode (Windows).
        const bool modes = testing::filesHaveModes();
        // Without POSIX modes, only the plain read-only row can be made, so the other two rows are
        // skipped.
        if (!modes && (othersOnly || folderMode != 0777))
            QSKIP("made with another user (setuid) or a folder's POSIX mode, which Windows does not have");
        const bool root = testing::isRoot();
        if (othersOnly && !root)
            QSKIP("a file of another user needs root to make it");
        testing::Sandbox box;
        const QByteArray stored = settingsFile({"/r.gb", "-stored", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        if (modes) {
            QFETCH(int, fileMode);
            QVERIFY(testing::setMode(box.path(core::SettingsFileName), fileMode));
            QVERIFY(testing::setMode(box.path(), folderMode));
        } else {
            QVERIFY(QFile::setPermissions(box.path(core::SettingsFileName), QFile::ReadOwner | QFile::ReadUser));
            // The system's own words, as any program that opens the file for writing is told them.
            QFile probe(box.path(core::SettingsFileName));
            // If this process can still open the file for writing, the read-only case does not
            // exist here and the row is skipped.
            if (probe.open(QIODevice::ReadWrite))
                QSKIP("the read-only mark does not keep this process from writing here (Wine keeps it as "
                      "the POSIX mode, which root passes)");
            // The expected reason becomes the system's message for the failed open, replacing the
            // row's POSIX text.
            reason = probe.errorString().trimmed();
        }
        {
            // Root writes whatever the permissions say, so the launcher runs as nobody there.
            LauncherProcess launcher(box.path(), root ? QStringList{"--as-user", "65534"} : QStringList());
            const QStringList said = boxesIn(launcher.until("started"));
            // At start, one warning must name the file, give the reason, and say changes cannot be
            // saved.
            QVERIFY2(said.size() == 1 && said[0].startsWith(warningStyle()) && said[0].contains(box.path(core::SettingsFileName))
                         && said[0].contains(reason) && said[0].contains("changes made here cannot be saved"),
                     qPrintable(said.join(" / ")));
            QVERIFY(launcher.run("values").contains("values /r.gb|-stored|/s|" + box.path()));
            launcher.run("options -changed");
            const QStringList saving = boxesIn(launcher.run("save"));
            // A refused save repeats the same reason.
            QVERIFY2(saving.size() == 1 && saving[0].contains(reason), qPrintable(saving.join(" / ")));
            const QStringList exiting = launcher.run("exit");
            // Exit with unsaved changes must ask rather than end.
            QVERIFY2(boxesIn(exiting).size() == 1 && boxesIn(exiting)[0].startsWith(exitQuestionStyle()) && !exiting.contains("ended"),
                     qPrintable(exiting.join(" / ")));
            QCOMPARE(launcher.finish(), QString());
        }
        // The folder gets owner write back after rows that made it 0555.
        if (modes)
            testing::setMode(box.path(), 0700);
        QCOMPARE(box.readFile(core::SettingsFileName), stored);
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    void questionAnswersNoUnlessAsked_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("defaultButton");
        // vbDefaultButton2 makes the second button, No, the default of the Yes/No question.
        const int exitQuestion = host::vbYesNo + host::vbQuestion + host::vbDefaultButton2;
        QTest::newRow("Enter on the Exit question") << exitQuestion << int(Qt::Key_Return) << int(host::vbNo) << "No";
        QTest::newRow("Escape on the Exit question") << exitQuestion << int(Qt::Key_Escape) << int(host::vbNo) << "No";
        // Escape answers No even where Yes is the default button.
        QTest::newRow("Escape on any Yes/No question") << int(host::vbYesNo) << int(Qt::Key_Escape) << int(host::vbNo) << "Yes";
        QTest::newRow("Enter where Yes is the default") << int(host::vbYesNo) << int(Qt::Key_Return) << int(host::vbYes) << "Yes";
    }
    void questionAnswersNoUnlessAsked()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        QFETCH(int, answer);
        QFETCH(QString, defaultButton);
        QString shownDefault;
        QTimer timer;
        // show() blocks in its own event loop, so a 10 ms timer polls from inside it for the
        // visible modal box, stops, records the default button and presses the key.
        connect(&timer, &QTimer::timeout, &timer, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer.stop();
            // The '&' of a keyboard mnemonic is removed, so the text compares with the row's plain
            // "Yes" or "No".
            shownDefault = box->defaultButton() ? box->defaultButton()->text().remove('&') : QString();
            QTest::keyClick(box, Qt::Key(key));
        });
        timer.start(10);
        QCOMPARE(host::realMessageBoxes().show(QStringLiteral("Exit without saving the settings?"), style,
                                               QStringLiteral("Palvane")),
                 answer);
        QCOMPARE(shownDefault, defaultButton);
    }

    void exitQuestionOnARealBoxKeepsRunning()
    {
        testing::Sandbox box;
        const QByteArray before = settingsFile({"/a.gb", "-a", "/s", ""});
        box.writeFile(core::SettingsFileName, before);
        ui::Forms &forms = box.start();
        // A 200-character command line, longer than the 130 characters another test uses to make a
        // save refused, so Exit's save fails and the question is asked.
        forms.txtCommand().setText(QString(200, 'x'));
        QTimer timer;
        QString asked;
        connect(&timer, &QTimer::timeout, &timer, [&] {
            auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!question || !question->isVisible())
                return;
            timer.stop();
            asked = question->text();
            QTest::keyClick(question, Qt::Key_Return); // a stray Enter
        });
        timer.start(10);
        // Messages go to a real QMessageBox only for this click; they are routed back before the
        // checks.
        box.messages.passTo = &host::realMessageBoxes();
        QTest::mouseClick(forms.mainForm().cmdExit, Qt::LeftButton);
        box.messages.passTo = nullptr;
        QVERIFY2(asked.contains(QStringLiteral("Exit without saving the settings?")), qPrintable(asked));
        // Enter picks the default No, so the program keeps running and the file stays as it was.
        QVERIFY(!box.program.hasEnded());
        QCOMPARE(box.readFile(core::SettingsFileName), before);
    }
};

// QTEST_MAIN supplies main(), which creates the QApplication the message-box tests need and runs
// every slot of TestSaves.
QTEST_MAIN(TestSaves)
#include "tst_saves.moc"
