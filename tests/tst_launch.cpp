// "Run dboy": a real child process, a stand-in emulator first on PATH that writes the
// arguments it received to a file of its own.

#include "support/LauncherFixture.h"
#include "support/Sandbox.h"
#include "support/StandInEmulator.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/os/Platform.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QFile>
#include <QTest>

class TestLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arguments_data()
    {
        QTest::addColumn<QString>("romPath");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain") << "/roms/a.gb" << "-a -b" << QStringList{"/roms/a.gb", "-a", "-b"};
        QTest::newRow("blanks in the path") << "/my roms/Super Game.gb" << "-a"
                                            << QStringList{"/my roms/Super Game.gb", "-a"};
        QTest::newRow("quote and semicolon in the path")
            << "/roms/it's \"x\"; rm -rf ~.gb" << "" << QStringList{"/roms/it's \"x\"; rm -rf ~.gb"};
        QTest::newRow("shell text in the path") << "/roms/$(touch pwned) `id` > out|x.gb" << ""
                                                << QStringList{"/roms/$(touch pwned) `id` > out|x.gb"};
        QTest::newRow("blank and trailing backslash") << "/my roms/dir\\" << "-a"
                                                      << QStringList{"/my roms/dir\\", "-a"};
        QTest::newRow("leading dash") << "-rf.gb" << "" << QStringList{"-rf.gb"};
        QTest::newRow("drive root") << "//a.gb" << "" << QStringList{"//a.gb"};
        QTest::newRow("empty path") << "" << "-a -b" << QStringList{"-a", "-b"};
        QTest::newRow("empty options") << "/a.gb" << "" << QStringList{"/a.gb"};
        QTest::newRow("both empty") << "" << "" << QStringList{};
        QTest::newRow("quoted part") << "/a.gb" << "-title \"My Game\" -x"
                                     << QStringList{"/a.gb", "-title", "My Game", "-x"};
        QTest::newRow("shell text in the options") << "/a.gb" << "; touch pwned $(id)"
                                                   << QStringList{"/a.gb", ";", "touch", "pwned", "$(id)"};
    }
    void arguments()
    {
        QFETCH(QString, romPath);
        QFETCH(QString, options);
        QFETCH(QStringList, arguments);
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        testing::LauncherFixture fixture(box.program);
        fixture.launcher.state().strRomPath = romPath;
        fixture.command.setText(options);

        box.program.runEvent([&] { fixture.launcher.cmdRun2_Click(); });
        QTRY_COMPARE(dboy.runs().size(), 1);
        QCOMPARE(dboy.runs().first(), arguments);
        QVERIFY(!QFile::exists(box.path("pwned")));
        QVERIFY(!QFile::exists(box.path("out")));
        QVERIFY(box.messages.shown.isEmpty());
        QCOMPARE(fixture.launcher.state().strRomPath, romPath); // the launch changes nothing
    }

    void optionsTypedAndTwoClicks()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        box.writeFile(core::SettingsFileName, testing::settingsFile({"/a.gb", "-saved", "", ""}));
        ui::Forms &forms = box.start();
        forms.settings().Show();
        forms.txtCommand().setText(QStringLiteral("-typed")); // not saved
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        QTRY_COMPARE(dboy.runs().size(), 2);
        for (const QStringList &arguments : dboy.runs())
            QCOMPARE(arguments, (QStringList{"/a.gb", "-typed"}));
        // Started detached: no child of the launcher is left to wait for, none becomes a zombie.
        QVERIFY(!testing::hasChildProcesses());
    }

    // The emulator's window opens maximised, where the system lets the starter say so.
    void startedMaximised()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        testing::LauncherFixture fixture(box.program);
        fixture.launcher.state().strRomPath = QStringLiteral("a.gb");
        box.program.runEvent([&] { fixture.launcher.cmdRun2_Click(); });
        QTRY_COMPARE(dboy.runs().size(), 1);
        const QList<int> states = dboy.windowStates();
        if (states.isEmpty())
            QSKIP("only Windows hands a program the state its first window is to open in");
        QCOMPARE(states, QList<int>{3}); // SW_SHOWMAXIMIZED
    }

    void emulatorThatCannotStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing from PATH") << "missing" << "not found";
        QTest::newRow("not executable") << "not executable" << "cannot be executed";
        QTest::newRow("its interpreter missing") << "no interpreter" << "cannot be executed";
        // A script would make an interpreter read the ROM path again, as more than a name.
        QTest::newRow("a batch file") << "batch file" << "is a script";
    }
    void emulatorThatCannotStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
#ifdef Q_OS_WIN
        if (kind == "no interpreter")
            QSKIP("Windows runs a file by its extension, not by a #! line");
#else
        if (kind == "batch file")
            QSKIP("a script with a #! line is a program here, as the stand-in emulator is");
#endif
        testing::Sandbox box;
        testing::StandInEmulator dboy(box, /*executable=*/kind != "not executable");
        // Windows finds "dboy" by the extensions of PATHEXT: ".exe" here.
        if (kind == "missing") {
            QFile::remove(box.path("bin/dboy"));
            QFile::remove(box.path("bin/dboy.exe"));
        }
        if (kind == "no interpreter") // found and executable, and still the system cannot run it
            box.writeFile("bin/dboy", "#!/nowhere/sh\n");
        if (kind == "batch file") {
            QFile::remove(box.path("bin/dboy.exe"));
            box.writeFile("bin/dboy.bat", "@echo off\r\necho %* > made.txt\r\n");
        }
        // Only the sandbox's directory and the system's own, which hold no "dboy".
        const QByteArray saved = qgetenv("PATH");
        qputenv("PATH", testing::searchPathWith(box.path("bin")));
        box.writeFile(core::SettingsFileName, testing::settingsFile({"/a.gb", "-x", "", ""}));
        ui::Forms &forms = box.start();
        const QByteArray settingsBefore = box.readFile(core::SettingsFileName);
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        qputenv("PATH", saved);

        QCOMPARE(box.messages.shown.size(), 1);
        QVERIFY(dboy.runs().isEmpty());
        QVERIFY(!QFile::exists(box.path("made.txt")));
        QVERIFY2(box.messages.shown[0].prompt.contains("dboy"), qPrintable(box.messages.shown[0].prompt));
        QVERIFY2(box.messages.shown[0].prompt.contains(reason), qPrintable(box.messages.shown[0].prompt));
        QCOMPARE(forms.mainForm().launcher().state().strRomPath, QStringLiteral("/a.gb"));
        QCOMPARE(forms.mainForm().StatusBar1->Panels(core::RomPathPanel).text(), QStringLiteral("/a.gb"));
        QCOMPARE(box.readFile(core::SettingsFileName), settingsBefore);
        // The program goes on: the next click is handled as usual.
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 2);
    }

    // A damaged settings file whose records hold a NUL byte: a path cut there would name
    // another file, and an option cut there would be another option.
    void recordsHoldingNul()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        const QString roms = box.makeDir("roms");
        box.writeFile("roms/b.gb", "rom");
        const QByteArray nul(1, '\0');
        box.writeFile(core::SettingsFileName,
                      testing::settingsFile({roms.toUtf8() + nul + "junk/b.gb", "-x" + nul + "-y", "",
                                             roms.toUtf8() + nul + "junk"}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QVERIFY2(box.messages.shown.isEmpty(), qPrintable(box.messages.shown.value(0).prompt));
        // Neither path record names the folder before its NUL: both read as empty.
        QCOMPARE(main.launcher().state().strRomPath, QString());
        QCOMPARE(main.dirDirectory->Path(), box.path());
        QCOMPARE(main.StatusBar1->Panels(core::RomPathPanel).text(), QString());

        QTest::mouseClick(main.cmdRun2, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 1);
        QVERIFY2(box.messages.shown[0].prompt.contains("NUL"), qPrintable(box.messages.shown[0].prompt));
        // The refused click started nothing: the next launch is the first that dboy records.
        forms.txtCommand().setText(QStringLiteral("-ok"));
        QTest::mouseClick(main.cmdRun2, Qt::LeftButton);
        QTRY_COMPARE(dboy.runs().size(), 1);
        QCOMPARE(dboy.runs().first(), QStringList{"-ok"});
    }

    // Below the launcher, the system layer refuses any path or argument holding a NUL, so that
    // nothing is ever done to the part before it.
    void systemRefusesNul()
    {
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        box.writeFile("roms/a.gb", "rom");
        const QString cut = roms + QChar(u'\0') + QStringLiteral("junk");
        QVERIFY(!host::readDirectory(cut));
        QVERIFY(!host::stampDirectory(cut));
        QVERIFY(!host::openRegularFile(roms + QStringLiteral("/a.gb") + QChar(u'\0') + QStringLiteral("x")));
        QVERIFY(!host::requireRegularOrNothing(cut));
        QVERIFY(!host::ReplaceableFile::open(box.path(core::SettingsFileName) + QChar(u'\0') + QStringLiteral("x")));
        QVERIFY(!QFile::exists(box.path(core::SettingsFileName)));
        const host::Result<> started = host::startDetached(QStringLiteral("true"), {QStringLiteral("a") + QChar(u'\0')}, 1);
        QVERIFY(!started);
        QVERIFY2(started.failure().reason.contains("NUL"), qPrintable(started.failure().reason));
    }
};

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
