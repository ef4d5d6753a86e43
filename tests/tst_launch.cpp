// "Run dboy": a real child process, a stand-in emulator first on PATH that writes the
// arguments it received to a file of its own.

#include "support/LauncherFixture.h"
#include "support/Sandbox.h"
#include "support/StandInEmulator.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QFile>
#include <QTest>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/wait.h>
#endif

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

        box.program.RunEvent([&] { fixture.launcher.cmdRun2_Click(); });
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
        box.writeFile("Gameboy.INI", testing::settingsFile({"/a.gb", "-saved", "", ""}));
        ui::Forms &forms = box.start();
        forms.settings().Show();
        forms.txtCommand().setText(QStringLiteral("-typed")); // not saved
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        QTRY_COMPARE(dboy.runs().size(), 2);
        for (const QStringList &arguments : dboy.runs())
            QCOMPARE(arguments, (QStringList{"/a.gb", "-typed"}));
#ifndef Q_OS_WIN // where an ended process leaves nothing to wait for
        // Started detached: no child of the launcher is left to wait for, none becomes a zombie.
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
#endif
    }

    void emulatorThatCannotStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing from PATH") << "missing" << "not found";
        QTest::newRow("not executable") << "not executable" << "cannot be executed";
        QTest::newRow("its interpreter missing") << "no interpreter" << "cannot be executed";
    }
    void emulatorThatCannotStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
#ifdef Q_OS_WIN
        if (kind != "missing")
            QSKIP("Windows runs a file by its extension, not by an executable mode or a #! line");
#endif
        testing::Sandbox box;
        testing::StandInEmulator dboy(box, /*executable=*/kind == "no interpreter");
        if (kind == "missing")
            QFile::remove(box.path("bin/dboy"));
        if (kind == "no interpreter") // found and executable, and still the system cannot run it
            box.writeFile("bin/dboy", "#!/nowhere/sh\n");
        // Only the sandbox's directory and the system's own, which hold no "dboy".
        const QByteArray saved = qgetenv("PATH");
        qputenv("PATH", testing::searchPathWith(box.path("bin")));
        box.writeFile("Gameboy.INI", testing::settingsFile({"/a.gb", "-x", "", ""}));
        ui::Forms &forms = box.start();
        const QByteArray settingsBefore = box.readFile("Gameboy.INI");
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        qputenv("PATH", saved);

        QCOMPARE(box.messages.shown.size(), 1);
        QVERIFY2(box.messages.shown[0].prompt.contains("dboy"), qPrintable(box.messages.shown[0].prompt));
        QVERIFY2(box.messages.shown[0].prompt.contains(reason), qPrintable(box.messages.shown[0].prompt));
        QCOMPARE(forms.mainForm().launcher().state().strRomPath, QStringLiteral("/a.gb"));
        QCOMPARE(forms.mainForm().StatusBar1->Panels("text").text(), QStringLiteral("/a.gb"));
        QCOMPARE(box.readFile("Gameboy.INI"), settingsBefore);
        // The program goes on: the next click is handled as usual.
        QTest::mouseClick(forms.mainForm().cmdRun2, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 2);
    }
};

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
