// The command line: --help and --version answered in text, Qt's standard options left to
// QApplication, every other argument refused with a message that names it and a usage error
// status. (tests/check-install runs the installed program with them, without a display.)

#include <core/Launcher.h>
#include <ui/CommandLine.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each case passes ui::answerCommandLine an argument list that starts with "palvane" in the place
// of the program name, and checks the answer's status, output, error, box and openWindows against
// what the case expects.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        // --help wins even when --version comes before it: the status is 0 and the output is the
        // usage text, not the version line.
        QTest::newRow("help before version") << QStringList{"--version", "--help"};
    }
    void help()
    {
        QFETCH(QStringList, arguments);
        const ui::CommandLineAnswer answer = ui::answerCommandLine(QStringList{"palvane"} + arguments);
        QCOMPARE(answer.status, 0);
        QVERIFY(answer.error.isEmpty());
        // Besides the option lines, the help text must name the settings file, using the same
        // core::SettingsFileName that the launcher test below looks for.
        for (const QString &text : {QStringLiteral("Usage:"), QStringLiteral("-h, --help"), QStringLiteral("-v, --version"),
                                    core::SettingsFileName})
            QVERIFY2(answer.output.contains(text),
                     qPrintable(QStringLiteral("'%1' missing from:\n%2").arg(text, answer.output)));
        // The answer is printed as it stands, so it must end with its own line break.
        QVERIFY(answer.output.endsWith('\n'));
    }

    void version_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("--version") << "--version";
        QTest::newRow("-v") << "-v";
    }
    void version()
    {
        QFETCH(QString, argument);
        const ui::CommandLineAnswer answer = ui::answerCommandLine({"palvane", argument});
        QCOMPARE(answer.status, 0);
        // PROJECT_VERSION is a string literal joined to the others at compile time, so the version
        // answer must be exactly "palvane ", the version and a line break.
        QCOMPARE(answer.output, QStringLiteral("palvane " PROJECT_VERSION "\n"));
        QVERIFY(answer.error.isEmpty());
    }

    void qtOptionsAreQts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // An empty value means the arguments are left to Qt, the windows open and nothing is
        // printed; otherwise it is the prefix the printed answer must start with.
        QTest::addColumn<QString>("answered"); // "" when the windows open
        QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << "";
        QTest::newRow("--platform") << QStringList{"--platform", "offscreen"} << "";
        QTest::newRow("-style") << QStringList{"-style", "fusion"} << "";
        QTest::newRow("-style=") << QStringList{"-style=fusion"} << "";
        QTest::newRow("-reverse") << QStringList{"-reverse"} << "";
        QTest::newRow("-display") << QStringList{"-display", ":1"} << "";
        QTest::newRow("several") << QStringList{"-reverse", "-platform", "xcb", "-stylesheet", "a.qss"} << "";
        // The value of a Qt option is taken whole even when it looks like an option, so this
        // "--help" asks for no help.
        QTest::newRow("a value like an option") << QStringList{"-qwindowtitle", "--help"} << "";
        QTest::newRow("then --version") << QStringList{"-platform", "offscreen", "--version"} << "palvane ";
        QTest::newRow("--help between") << QStringList{"-reverse", "--help", "-style", "fusion"} << "Usage:";
    }
    void qtOptionsAreQts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answered);
        const ui::CommandLineAnswer answer = ui::answerCommandLine(QStringList{"palvane"} + arguments);
        QCOMPARE(answer.status, 0);
        // The windows open exactly when nothing was answered; a help or version answer after Qt's
        // options still returns status 0 without opening them.
        QCOMPARE(answer.openWindows, answered.isEmpty());
        QVERIFY(answer.error.isEmpty());
        QVERIFY2(answered.isEmpty() ? answer.output.isEmpty() : answer.output.startsWith(answered),
                 qPrintable(answer.output));
    }

    // The real program, with a platform in its environment that does not exist: only the
    // option can make it start, and it runs its start-up, which makes the settings file.
    void qtOptionsStartTheLauncher()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess launcher;
        // The settings file is looked for in this temporary directory, so the program is started
        // there.
        launcher.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Qt would fail to start on this platform, so the program can only get running if its
        // -platform offscreen argument reaches Qt.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        launcher.setProcessEnvironment(environment);
        launcher.start(QStringLiteral(PALVANE_EXECUTABLE),
                       {"-platform", "offscreen", "-style", "fusion", "-reverse"});
        QVERIFY2(launcher.waitForStarted(30000), qPrintable(launcher.errorString()));
        const QString settings = dir.filePath(core::SettingsFileName);
        // Waits up to 60 s for whichever comes first: the settings file appearing or the process
        // ending.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settings) || launcher.state() == QProcess::NotRunning, 60000);
        // The state is read before kill(), after which the process would no longer be running; the
        // standard error output is shown if it had already stopped.
        const bool running = launcher.state() == QProcess::Running;
        launcher.kill();
        launcher.waitForFinished(30000);
        QVERIFY2(running, launcher.readAllStandardError().constData());
        QVERIFY(QFile::exists(settings));
    }

    // The start script's word on why it cannot start the launcher goes to a message box as
    // it stands, line breaks, quotes and markup included; the launcher does not start.
    void cannotStartShowsItsReason_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("box");
        // The reason holds quotes, markup and a line break, so the box must show the argument
        // unchanged.
        const QString reason = "Palvane cannot keep its settings in \"/home/<b>me</b>/.config/palvane\":\n"
                               "cannot create directory '/home/<b>me</b>': Permission denied";
        QTest::newRow("alone") << QStringList{"--cannot-start", reason} << reason;
        QTest::newRow("with =") << QStringList{"--cannot-start=" + reason} << reason;
        QTest::newRow("after Qt's options") << QStringList{"-platform", "xcb", "--cannot-start", reason} << reason;
        // The argument after --cannot-start is the reason even when it looks like an option.
        QTest::newRow("a reason like an option") << QStringList{"--cannot-start", "--help"} << "--help";
    }
    void cannotStartShowsItsReason()
    {
        QFETCH(QStringList, arguments);
        const ui::CommandLineAnswer answer = ui::answerCommandLine(QStringList{"palvane"} + arguments);
        QTEST(answer.box, "box");
        // Status 1, no printed text and no windows: only the box is shown.
        QCOMPARE(answer.status, 1);
        QVERIFY(!answer.openWindows);
        QVERIFY(answer.output.isEmpty() && answer.error.isEmpty());
        // The help text must also list the option with its argument.
        QVERIFY(ui::answerCommandLine({"palvane", "--help"}).output.contains("--cannot-start <reason>"));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named"); // what the message must quote
        QTest::newRow("unknown long option") << QStringList{"--fullscreen"} << "fullscreen";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "x";
        // A single-dash word is read as a row of short options. Here the h is known, so the
        // message names the rest in order: e, l, p.
        QTest::newRow("single-dash long word") << QStringList{"-help"} << "e, l, p";
        QTest::newRow("value after a flag") << QStringList{"--version=2"} << "--version";
        QTest::newRow("a ROM path") << QStringList{"/games/tetris.gb"} << "/games/tetris.gb";
        // After "--" every argument is positional, and positional arguments are refused; "-v" here
        // is not the version option.
        QTest::newRow("path after --") << QStringList{"--", "-v"} << "-v";
        QTest::newRow("-- alone") << QStringList{"--"} << "--";
        // An empty argument is named as '' so the message still shows what was refused.
        QTest::newRow("empty argument") << QStringList{""} << "''";
        QTest::newRow("help with a path") << QStringList{"--help", "tetris.gb"} << "tetris.gb";
        QTest::newRow("blanks and quotes") << QStringList{"my 'game'.gb"} << "my 'game'.gb";
        // A Qt option given without its value is refused and named in quotes.
        QTest::newRow("Qt's option without its value") << QStringList{"-platform"} << "'-platform'";
        QTest::newRow("Qt's option, then another") << QStringList{"-reverse", "-x"} << "x";
        QTest::newRow("Qt's option after --") << QStringList{"--", "-reverse"} << "-reverse";
        // With the v left out as a known letter, "-reversed" gives r, e, e, r, s, e, d in order.
        QTest::newRow("a word that starts like one") << QStringList{"-reversed"} << "r, e, e, r, s, e, d";
        QTest::newRow("--cannot-start without its reason") << QStringList{"--cannot-start"} << "cannot-start";
        // An empty reason counts as no reason.
        QTest::newRow("--cannot-start with an empty reason") << QStringList{"--cannot-start", ""} << "cannot-start";
        QTest::newRow("--cannot-start and a path") << QStringList{"--cannot-start", "x", "y.gb"} << "y.gb";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const ui::CommandLineAnswer answer = ui::answerCommandLine(QStringList{"palvane"} + arguments);
        // Status 2 is the usage error.
        QCOMPARE(answer.status, 2);
        QVERIFY(answer.output.isEmpty());
        // Each refusal starts with the program's name, quotes what was refused, points to palvane
        // --help and ends with a line break.
        QVERIFY2(answer.error.startsWith("palvane: ") && answer.error.contains(named)
                     && answer.error.contains("palvane --help") && answer.error.endsWith('\n'),
                 qPrintable(answer.error));
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, so this test runs without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
