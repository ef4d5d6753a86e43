// The command line: --help and --version answered in text, every other argument refused with a
// message that names it and a usage error status. (tests/check-install runs the installed
// program with them, without a display.)

#include <ui/CommandLine.h>

#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("help before version") << QStringList{"--version", "--help"};
    }
    void help()
    {
        QFETCH(QStringList, arguments);
        const ui::CommandLineAnswer answer = ui::answerCommandLine(QStringList{"palvane"} + arguments);
        QCOMPARE(answer.status, 0);
        QVERIFY(answer.error.isEmpty());
        for (const char *text : {"Usage:", "-h, --help", "-v, --version", "Gameboy.INI"})
            QVERIFY2(answer.output.contains(QLatin1String(text)),
                     qPrintable(QStringLiteral("'%1' missing from:\n%2").arg(text, answer.output)));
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
        QCOMPARE(answer.output, QStringLiteral("palvane " PROJECT_VERSION "\n"));
        QVERIFY(answer.error.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named"); // what the message must quote
        QTest::newRow("unknown long option") << QStringList{"--fullscreen"} << "fullscreen";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "x";
        QTest::newRow("single-dash long word") << QStringList{"-help"} << "e, l, p";
        QTest::newRow("value after a flag") << QStringList{"--version=2"} << "--version";
        QTest::newRow("a ROM path") << QStringList{"/games/tetris.gb"} << "/games/tetris.gb";
        QTest::newRow("path after --") << QStringList{"--", "-v"} << "-v";
        QTest::newRow("-- alone") << QStringList{"--"} << "--";
        QTest::newRow("empty argument") << QStringList{""} << "''";
        QTest::newRow("help with a path") << QStringList{"--help", "tetris.gb"} << "tetris.gb";
        QTest::newRow("blanks and quotes") << QStringList{"my 'game'.gb"} << "my 'game'.gb";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const ui::CommandLineAnswer answer = ui::answerCommandLine(QStringList{"palvane"} + arguments);
        QCOMPARE(answer.status, 2);
        QVERIFY(answer.output.isEmpty());
        QVERIFY2(answer.error.startsWith("palvane: ") && answer.error.contains(named)
                     && answer.error.contains("palvane --help") && answer.error.endsWith('\n'),
                 qPrintable(answer.error));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
