// "Run dboy": a real child process, a stand-in emulator first on PATH that writes the
// arguments it received to a file of its own.

#include "support/LauncherFixture.h"
#include "support/Sandbox.h"
#include "support/StandInEmulator.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/os/Files.h>
#include <host/os/Directories.h>
#include <host/os/Programs.h>
#include <host/os/ReplaceableFile.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// How the emulator fails to start.
enum class NoStart { Missing, NotExecutable, NoInterpreter, BatchFile };

// Starts the launcher program at `launcher` in `folder` with `path` as its PATH, clicks "Run
// dboy" once and lets it end; what it wrote, or why it did not end.
QString runLauncherOnce(const QString &launcher, const QString &folder, const QByteArray &path)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(path));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(launcher, {});
    process.write("run\n");
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(30000);
        return QStringLiteral("still running after a minute");
    }
    return QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char('\r'));
}

} // namespace

Q_DECLARE_METATYPE(NoStart)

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
        QTest::newRow("line breaks in the options") << "/a.gb" << "-a\r\n-b\n\"c\nd\""
                                                   << QStringList{"/a.gb", "-a", "-b", "c\nd"};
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

    // A user of the portable zip puts the emulator beside the launcher, or in the folder it
    // starts in, and not on PATH; Windows looks for a program there before PATH.
    void emulatorBesideTheLauncher_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("alsoOnPath");
        QTest::newRow("in the launcher's folder") << "app" << false;
        QTest::newRow("in the folder it was started in") << "start" << false;
        QTest::newRow("in the launcher's folder, and another on PATH") << "app" << true;
    }
    void emulatorBesideTheLauncher()
    {
        if (!testing::searchesBesideTheLauncher())
            QSKIP("a program named without a path is looked for on PATH alone here");
        QFETCH(QString, folder);
        QFETCH(bool, alsoOnPath);
        testing::Sandbox box;
        const QByteArray path = qgetenv("PATH"); // without the stand-in's folder
        testing::StandInEmulator dboy(box);
        box.makeDir(QStringLiteral("app"));
        box.makeDir(QStringLiteral("start"));
        box.makeDir(QStringLiteral("other/runs"));
        box.makeDir(QStringLiteral("other/bin"));
        QVERIFY(QFile::copy(QStringLiteral(PALVANE_TEST_LAUNCHER), box.path("app/palvane.exe")));
        box.writeFile("start/" + core::SettingsFileName, testing::settingsFile({"C:\\roms\\a b.gb", "-x", "", ""}));
        // The stand-in writes its runs beside the folder it lies in: the sandbox's "runs" from
        // "app" or "start", "other\runs" from the one on PATH.
        QVERIFY(QFile::copy(box.path("bin/dboy.exe"), box.path("other/bin/dboy.exe")) || !alsoOnPath);
        QVERIFY(QFile::rename(box.path("bin/dboy.exe"), box.path(folder + "/dboy.exe")));
        const QByteArray childPath = alsoOnPath ? box.path("other/bin").toLocal8Bit() + ';' + path : path;

        const QString output = runLauncherOnce(box.path("app/palvane.exe"), box.path("start"), childPath);
        QVERIFY2(!output.contains("box ") && output.contains("done"), qPrintable(output));
        QTRY_COMPARE(dboy.runs().size(), 1);
        QCOMPARE(dboy.runs().first(), (QStringList{"C:\\roms\\a b.gb", "-x"}));
        QCOMPARE(QDir(box.path("other/runs")).entryList(QDir::Files), QStringList());
    }

    void emulatorThatCannotStart_data()
    {
        QTest::addColumn<NoStart>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing from PATH") << NoStart::Missing << "not found";
        QTest::newRow("not executable") << NoStart::NotExecutable << "cannot be executed";
        QTest::newRow("its interpreter missing") << NoStart::NoInterpreter << "cannot be executed";
        // A script would make an interpreter read the ROM path again, as more than a name.
        QTest::newRow("a batch file") << NoStart::BatchFile << "is a script";
    }
    void emulatorThatCannotStart()
    {
        QFETCH(NoStart, kind);
        QFETCH(QString, reason);
        if (kind == NoStart::NoInterpreter && !testing::runsScriptsByTheirFirstLine())
            QSKIP("Windows runs a file by its extension, not by a #! line");
        if (kind == NoStart::BatchFile && testing::runsScriptsByTheirFirstLine())
            QSKIP("a script with a #! line is a program here, as the stand-in emulator is");
        testing::Sandbox box;
        testing::StandInEmulator dboy(box, /*executable=*/kind != NoStart::NotExecutable);
        switch (kind) {
        case NoStart::Missing: // Windows finds "dboy" by the extensions of PATHEXT: ".exe" here.
            QFile::remove(box.path("bin/dboy"));
            QFile::remove(box.path("bin/dboy.exe"));
            break;
        case NoStart::NotExecutable:
            break;
        case NoStart::NoInterpreter: // found and executable, and still the system cannot run it
            box.writeFile("bin/dboy", "#!/nowhere/sh\n");
            break;
        case NoStart::BatchFile:
            QFile::remove(box.path("bin/dboy.exe"));
            box.writeFile("bin/dboy.bat", "@echo off\r\necho %* > made.txt\r\n");
            break;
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
        // Where it looked, in the order it looked there.
        if (kind == NoStart::Missing && testing::searchesBesideTheLauncher()) {
            const QString prompt = box.messages.shown[0].prompt;
            const QStringList places = {QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                                        box.path(), "PATH"};
            qsizetype at = 0;
            for (const QString &place : places) {
                at = prompt.indexOf(place, at, Qt::CaseInsensitive);
                QVERIFY2(at >= 0, qPrintable(place + " is not named after the place before it in: " + prompt));
            }
        }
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
        QVERIFY(!host::checkDirectory(cut));
        QVERIFY(!host::openRegularFile(roms + QStringLiteral("/a.gb") + QChar(u'\0') + QStringLiteral("x")));
        QVERIFY(!host::requireRegularOrNothing(cut));
        QVERIFY(!host::ReplaceableFile::open(box.path(core::SettingsFileName) + QChar(u'\0') + QStringLiteral("x")));
        QVERIFY(!QFile::exists(box.path(core::SettingsFileName)));
        const host::Result<> started = host::startDetached(QStringLiteral("true"), {QStringLiteral("a") + QChar(u'\0')}, host::WindowStyle::Normal);
        QVERIFY(!started);
        QVERIFY2(started.failure().reason.contains("NUL"), qPrintable(started.failure().reason));
    }
};

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
