#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ui {

namespace {

const QString programName = QStringLiteral("palvane");
constexpr int usageError = 2;

CommandLineAnswer refuse(const QString &why)
{
    return {usageError, {},
            programName + QStringLiteral(": ") + why + QStringLiteral("\nTry '") + programName
                + QStringLiteral(" --help' for more information.\n")};
}

// Writes all of text or says why not; a --version into a full disk must not report success.
bool write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

} // namespace

CommandLineAnswer answerCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Launcher for the dboy Game Boy emulator. Without options it opens its main window and\n"
        "keeps its settings in Gameboy.INI in the current directory; see palvane(1)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);

    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        return refuse(QStringLiteral("Unexpected argument '%1'.").arg(positional.first()));
    if (parser.isSet(help))
        return {0, parser.helpText(), {}};
    if (parser.isSet(version))
        return {0, programName + QStringLiteral(" " PALVANE_VERSION "\n"), {}};
    // Only "--" is left, which ends the options and brings no argument.
    return refuse(QStringLiteral("Unexpected argument '%1'.").arg(arguments.value(1)));
}

int answerCommandLine(int &argc, char **argv)
{
    // A QCoreApplication decodes the arguments as Qt does everywhere else, without the
    // platform plugin that a QApplication would load.
    const QCoreApplication application(argc, argv);
    const CommandLineAnswer answer = answerCommandLine(QCoreApplication::arguments());
    if (!write(stdout, answer.output)) {
        const int error = errno;
        write(stderr, programName + QStringLiteral(": cannot write to standard output: ")
                          + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('\n'));
        return 1;
    }
    write(stderr, answer.error);
    return answer.status;
}

} // namespace ui
