// Start-up and Exit: the settings file opened or created, the stored settings brought back,
// the live values written back, and what happens when the file or a value fails.

#include "support/Sandbox.h"
#include "support/Saves.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/listing/DirectoryReader.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using testing::settingsFile;

// Each slot builds its own Sandbox, starts the forms inside it and checks what start-up or Exit
// left on screen, in the settings file and in the recorded messages, so no test depends on
// another's files.
class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no settings file in the current directory, start-up makes one and leaves every setting
    // blank.
    void newDirectoryCreatesAnEmptySettingsFile()
    {
        testing::Sandbox box;
        ui::Forms &forms = box.start();
        QVERIFY(QFileInfo::exists(box.path(core::SettingsFileName)));
        // The new file is created empty: no records are written at start-up, only on Exit.
        QCOMPARE(QFileInfo(box.path(core::SettingsFileName)).size(), 0);
        // The settings form is built at start-up but stays hidden until shown.
        QVERIFY(forms.settingsExists());
        QVERIFY(!forms.settings().isVisible());
        QCOMPARE(forms.txtCommand().Text(), QString());
        QCOMPARE(forms.txtScreen().Text(), QString());
        QCOMPARE(forms.mainForm().dirDirectory->Path(), box.path()); // stays at the current directory
        QVERIFY(box.messages.shown.isEmpty());
    }

    // The four records are read in order as ROM path, command line, screenshot folder and
    // directory, and each lands in its own control.
    void storedSettingsComeBack()
    {
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        box.writeFile("roms/a.gb", "rom");
        box.writeFile("roms/B.GB", "rom");
        box.writeFile("roms/c.txt", "text");
        // The stored ROM path need not exist; it is shown and split all the same.
        const QString gone = testing::native(QStringLiteral("/gone/zelda.gb"));
        box.writeFile(core::SettingsFileName,
                      settingsFile({gone.toUtf8(), "-scale 2", "/shots", roms.toUtf8()}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QCOMPARE(main.StatusBar1->Panels(core::RomPathPanel).text(), gone);
        // The ROM name is the part after the last separator, so "/gone/zelda.gb" gives "zelda.gb".
        QCOMPARE(main.launcher().state().strRomName, QStringLiteral("zelda.gb"));
        QCOMPARE(forms.txtCommand().Text(), QStringLiteral("-scale 2"));
        QCOMPARE(forms.txtScreen().Text(), QStringLiteral("/shots"));
        QVERIFY(!forms.settings().isVisible());
        QCOMPARE(main.dirDirectory->Path(), roms);
        QCOMPARE(main.filFiles->Path(), roms);
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.gb"));
        // The "*.gb" filter takes both a.gb and B.GB but not c.txt, so the match ignores case and
        // the count is 2.
        QCOMPARE(main.filFiles->ListCount(), 2);
        QCOMPARE(main.cboFileType->ListCount(), 2);
        QCOMPARE(main.cboFileType->itemText(0), QStringLiteral("Gameboy games (*.gb)"));
        QCOMPARE(main.cboFileType->itemText(1), QStringLiteral("All Files (*.*)"));
        // Index 0 is the Gameboy entry, which is why the pattern above is "*.gb".
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(0));
    }

    // A stored directory that cannot be shown is skipped silently, and the rest of start-up still
    // runs.
    void storedDirectoryThatIsGoneDoesNotStopStartup()
    {
        testing::Sandbox box;
        box.writeFile(core::SettingsFileName, settingsFile({"", "", "", "/no/such/directory"}));
        ui::Forms &forms = box.start();
        QCOMPARE(forms.mainForm().dirDirectory->Path(), box.path());
        QCOMPARE(forms.mainForm().cboFileType->ListIndex().value(), qint16(0));
        QVERIFY(box.messages.shown.isEmpty());
    }

    // A stored directory that start-up could not show is kept by Exit until the user moves
    // the directory list; once moved, Exit stores where the list is.
    void storedDirectoryNotShownIsKept_data()
    {
        // Each row lists the paths the directory list is moved to, in order, before Exit.
        QTest::addColumn<QStringList>("moves");
        QTest::newRow("list not moved") << QStringList();
        QTest::newRow("list moved") << QStringList{"other"};
        // The last move is back to the sandbox folder, where the list started, yet it still counts
        // as a move.
        QTest::newRow("list moved away and back") << QStringList{"other", ""};
    }

    void storedDirectoryNotShownIsKept()
    {
        QFETCH(QStringList, moves);
        testing::Sandbox box;
        const QString other = box.makeDir("other");
        const QByteArray stored = "/no/such/directory";
        // The ROM path sits under the missing directory, so it gives start-up no folder it could
        // show instead.
        box.writeFile(core::SettingsFileName, settingsFile({"/no/such/directory/a.gb", "", "", stored}));
        ui::Forms &forms = box.start();
        QCOMPARE(forms.mainForm().dirDirectory->Path(), box.path());
        // Whatever the user moves the list to, the folder the list then shows is theirs.
        for (const QString &move : std::as_const(moves))
            forms.mainForm().dirDirectory->setPath(box.path(move));
        QTest::mouseClick(forms.mainForm().cmdExit, Qt::LeftButton);
        QVERIFY(box.program.hasEnded());
        // With no moves the stored text comes back unchanged; otherwise the path of the last move
        // is expected, which for the third row is the sandbox folder itself.
        const QByteArray expected = moves.isEmpty() ? stored : box.path(moves.last()).toUtf8();
        // Only the fourth record is compared: its two leading bytes plus its text, against the
        // first record of a file built from the expected value alone.
        QCOMPARE(box.readFile(core::SettingsFileName).mid(testing::recordAt(4), 2 + expected.size()),
                 settingsFile({expected}).left(2 + expected.size()));
    }

    // A start-up reads the one directory it shows: the folder it was started in only where no
    // other directory is stored, and then once for both lists, as the window shows.
    void startUpReadsOnlyTheDirectoryItShows()
    {
        // Runs once with a stored directory and once without, so both start-up paths are counted.
        for (const bool stored : {true, false}) {
            testing::Sandbox box;
            const QString roms = box.makeDir("roms");
            box.writeFile("roms/a.gb", "rom");
            box.makeDir("roms/inside");
            box.writeFile("here.gb", "rom");
            box.writeFile(core::SettingsFileName, settingsFile({"", "", "", stored ? roms.toUtf8() : ""}));
            ui::frmMain &main = box.start().mainForm();
            // The reader is found as a child of the main form; its count covers every directory
            // read the two lists make.
            const host::DirectoryReader *reader = main.findChild<host::DirectoryReader *>();
            QVERIFY(reader);
            main.Show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            // Showing the window must not read the directory a second time.
            QCOMPARE(reader->reads(), 1);
            QCOMPARE(main.dirDirectory->Path(), stored ? roms : box.path());
            // The last entry of the directory list is the only subfolder of the shown folder:
            // "roms/inside" under roms, or "roms" under the sandbox.
            QCOMPARE(main.dirDirectory->List(main.dirDirectory->ListCount() - 1),
                     box.path(stored ? "roms/inside" : "roms"));
            QCOMPARE(main.filFiles->ListCount(), 1);
            QCOMPARE(main.filFiles->List(0), stored ? QStringLiteral("a.gb") : QStringLiteral("here.gb"));
            // Reading the file list afterwards still leaves the count at one.
            QCOMPARE(reader->reads(), 1);
            QVERIFY(box.messages.shown.isEmpty());
        }
    }

    // A start-up that shows bitmap screenshots loads no image plugin: the windows' own pictures
    // and the screenshots are read as the formats they are, so that a plugin (GIF, JPEG, SVG and
    // the rest) is loaded only for a picture that needs one.
    void startUpLoadsNoImagePlugin()
    {
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        box.writeFile("roms/tetris.gb", "rom");
        const QString shots = box.makeDir("shots");
        // The screenshots are found by ROM name plus a number, so tetris.gb has two, of different
        // sizes.
        testing::writeBitmap(box.path("shots/tetris.gb1.bmp"), QSize(160, 144), Qt::green);
        testing::writeBitmap(box.path("shots/tetris.gb2.bmp"), QSize(8, 8), Qt::blue);
        box.writeFile(core::SettingsFileName, settingsFile({box.path("roms/tetris.gb").toUtf8(), "",
                                                            shots.toUtf8(), roms.toUtf8()}));
        // The program runs in its own process, so the libraries it loads are not mixed with this
        // test's.
        testing::LauncherProcess launcher(box.path());
        // Sends a command and returns the text after "command " on the line that answers it; with
        // no such line, every line is joined so the failure shows what came back.
        const auto answer = [&](const QString &command) {
            const QStringList lines = launcher.run(command);
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const QString &l) { return l.startsWith(command + QLatin1Char(' ')); });
            return line == lines.end() ? lines.join(QLatin1String(" / ")) : line->mid(command.size() + 1);
        };
        // Both screenshots were read, in order, at their bitmap sizes.
        QCOMPARE(answer("pictures"), QStringLiteral("160x144 8x8"));
        const QStringList libraries = answer("libraries").split(QLatin1Char('|'));
        // More than one library must be reported, so an empty or broken answer cannot pass the
        // plugin check below.
        QVERIFY2(libraries.size() > 1, qPrintable(libraries.join(QLatin1String(", "))));
        // Any loaded library whose path contains "imageformats" counts as an image plugin.
        const QStringList plugins = libraries.filter(QStringLiteral("imageformats"));
        QVERIFY2(plugins.isEmpty(), qPrintable(plugins.join(QLatin1String(", "))));
        // An empty string means the process finished without complaint.
        QCOMPARE(launcher.finish(), QString());
    }

    // Running the load step again must not add filter entries or open a second settings file.
    void repeatedStartupKeepsTwoEntriesAndOneFile()
    {
        testing::Sandbox box;
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        const host::Integer fileNum = main.launcher().state().intFileNum;
        // Picking "All Files" first proves that a later load resets the filter rather than keeping
        // it.
        main.cboFileType->setListIndex(host::Integer(1));
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.*"));
        main.SaveRecord();
        main.Form_Load();
        main.Form_Load();
        QCOMPARE(main.cboFileType->ListCount(), 2);
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(0));
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.gb"));
        QCOMPARE(main.launcher().state().intFileNum, fileNum);
        // If the settings file took number 1, FreeFile gives 2, so it is the only file open.
        QCOMPARE(box.program.files().FreeFile().value(), qint16(fileNum.value() + 1)); // nothing else open
    }

    // Exit writes what the controls hold now, not what was last saved from the settings form.
    void exitWritesTheLiveValues()
    {
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        const QString other = box.makeDir("other");
        // The ROM path is not changed during the test, so its record must come back exactly.
        box.writeFile(core::SettingsFileName, settingsFile({"/kept.gb", "-old", "/old", roms.toUtf8()}));
        ui::Forms &forms = box.start();
        forms.settings().Show();
        forms.txtCommand().setText(QStringLiteral("-typed"));    // never saved
        forms.txtScreen().setText(QStringLiteral("/typed/dir")); // never saved
        forms.mainForm().dirDirectory->setPath(other);
        QTest::mouseClick(forms.mainForm().cmdExit, Qt::LeftButton);

        QVERIFY(box.program.hasEnded());
        QVERIFY(!forms.mainForm().isVisible());
        QVERIFY(!forms.settings().isVisible());
        // The settings file is closed once the program has ended.
        QVERIFY(!box.program.files().isOpen(forms.mainForm().launcher().state().intFileNum));
        // Compares from the start up to the end of the fourth record, so all four values are
        // checked at once.
        QCOMPARE(box.readFile(core::SettingsFileName).left(testing::recordAt(4) + 2 + other.toUtf8().size()),
                 settingsFile({"/kept.gb", "-typed", "/typed/dir", other.toUtf8()}));
    }

    // With no settings file at start-up, the window's close box writes the same records Exit does.
    void closeBoxDoesWhatExitDoes()
    {
        testing::Sandbox box;
        ui::Forms &forms = box.start();
        forms.txtCommand().setText(QStringLiteral("-closed"));
        forms.mainForm().Show();
        forms.mainForm().close();
        QVERIFY(box.program.hasEnded());
        const QByteArray file = box.readFile(core::SettingsFileName);
        // No ROM was chosen, so the first record holds no text.
        QCOMPARE(file.left(2), testing::record(""));
        // The second record starts at recordAt(2); 9 bytes are its two leading bytes plus
        // "-closed".
        QCOMPARE(file.mid(testing::recordAt(2), 9), testing::record("-closed"));
    }

    // The two answers to the question Exit asks when a value does not fit.
    void exitWithAValueThatDoesNotFitAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps running") << int(host::vbNo);
        QTest::newRow("Yes exits without saving") << int(host::vbYes);
    }
    void exitWithAValueThatDoesNotFitAsks()
    {
        QFETCH(int, answer);
        testing::Sandbox box;
        const QByteArray before = settingsFile({"/a.gb", "-a", "/s", ""});
        box.writeFile(core::SettingsFileName, before);
        ui::Forms &forms = box.start();
        // 200 characters are too many for the command record; the message names the size.
        forms.txtCommand().setText(QString(200, 'x'));
        // The queued answer is given to the one message Exit shows.
        box.messages.answers = {answer};
        QTest::mouseClick(forms.mainForm().cmdExit, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 1);
        QCOMPARE(box.messages.shown[0].style, host::vbYesNo + host::vbQuestion + host::vbDefaultButton2);
        QVERIFY(box.messages.shown[0].prompt.contains(QStringLiteral("200 bytes")));
        QCOMPARE(box.program.hasEnded(), answer == host::vbYes);
        // Neither answer writes anything: the file stays byte for byte as before.
        QCOMPARE(box.readFile(core::SettingsFileName), before);
    }

    // A directory taking the settings file's name makes the file unusable, yet the program starts.
    void unusableSettingsFileStillStarts()
    {
        testing::Sandbox box;
        box.makeDir(core::SettingsFileName);
        ui::Forms &forms = box.start();
        QCOMPARE(box.messages.shown.size(), 1);
        // The start-up message names the path it could not use.
        QVERIFY(box.messages.shown[0].prompt.contains(box.path(core::SettingsFileName)));
        QCOMPARE(forms.mainForm().cboFileType->ListIndex().value(), qint16(0)); // start-up ran on
        QVERIFY(forms.settingsExists());

        // Saving reports the same failure; Exit asks, and No keeps the program running.
        box.messages.shown.clear();
        // Closing the settings form tries to save and reports the same directory problem.
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 1);
        QVERIFY(box.messages.shown[0].prompt.contains(QStringLiteral("directory")));
        // Exit shows one more message, its question, and the program keeps running.
        QTest::mouseClick(forms.mainForm().cmdExit, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 2);
        QVERIFY(!box.program.hasEnded());
    }

    // A current directory deeper than the system can name still holds its settings file; the
    // lists have no directory to show, and the message says why.
    void currentDirectoryTooDeepToName()
    {
        // Made the POSIX way, by a relative mkdir and chdir at each level, past PATH_MAX.
#ifdef Q_OS_WIN
        QSKIP("Windows makes no directory current whose name is too long to give back");
#else
        // Thirty levels of 200 characters give over 6000 bytes, more than the well-known Linux
        // PATH_MAX of 4096.
        testing::Sandbox box;
        const QByteArray settings = QFile::encodeName(core::SettingsFileName);
        const QByteArray level(200, 'd');
        int depth = 0;
        for (; depth < 30; ++depth)
            QVERIFY(::mkdir(level.constData(), 0755) == 0 && ::chdir(level.constData()) == 0);
        // On leaving the test, the guard removes the settings file and climbs out one level at a
        // time, deleting each level.
        const auto climbOut = qScopeGuard([&] {
            ::unlink(settings.constData());
            for (; depth > 0; --depth)
                if (::chdir("..") != 0 || ::rmdir(level.constData()) != 0)
                    qFatal("cannot remove the deep directories");
        });
        // Start-up uses the settings file by its bare name, relative to the current directory.
        ui::Forms &forms = box.start();
        QCOMPARE(box.messages.shown.size(), 1);
        const QString said = box.messages.shown[0].prompt;
        QVERIFY2(said.contains(QStringLiteral("current directory")) && said.contains(QStringLiteral("longer")),
                 qPrintable(said));
        // The message must give the real cause, not the one for an empty directory.
        QVERIFY(!said.contains(QStringLiteral("no directory was given")));
        // The list that could not be read filters as the filter says all the same.
        QCOMPARE(forms.mainForm().cboFileType->ListIndex().value(), qint16(0));
        QCOMPARE(forms.mainForm().filFiles->Pattern(), QStringLiteral("*.gb"));
        // The settings file was made inside the deep directory all the same.
        QCOMPARE(::access(settings.constData(), F_OK), 0); // the settings file is where it always is
        QVERIFY(forms.settingsExists());
        forms.mainForm().cmdExit->click();
        QVERIFY(box.program.hasEnded());
        // Exit wrote to that file without moving or losing it.
        QCOMPARE(::access(settings.constData(), F_OK), 0);
#endif
    }

    // An error while the filter changes stops that handler at the failure, without ending the
    // program.
    void untrappedErrorAbandonsTheHandler()
    {
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        box.writeFile(core::SettingsFileName, settingsFile({"", "", "", roms.toUtf8()}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        // Deleting the folder after start-up makes the next read of the list fail.
        QDir(roms).removeRecursively();
        // The user picks "All Files": the list cannot be read any more.
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The Down key moves the filter from index 0 to 1, which runs the change handler.
        QTest::keyClick(main.cboFileType, Qt::Key_Down);
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(1));
        QCOMPARE(box.messages.shown.size(), 1);
        // The message carries the program's title and names the folder that failed.
        QCOMPARE(box.messages.shown[0].title, QStringLiteral("Palvane"));
        QVERIFY(box.messages.shown[0].prompt.contains(roms));
        // The handler stops at the failure; the list filters as the filter shows, and is empty.
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.*"));
        QCOMPARE(main.filFiles->ListCount(), 0);
        QVERIFY(!box.program.hasEnded());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
