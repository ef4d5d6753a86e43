#include "CommandLine.h"

#include <host/runtime/MsgBox.h>

#include <QApplication>
#include <QCommandLineParser>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ui {

namespace {

const QString programName = QStringLiteral("palvane");
constexpr int usageError = 2;

// The options that every Qt program takes, which QApplication reads and removes from the
// command line itself, with one dash or two: those followed by a value, those written with
// "=" and their value, and flags. -display, -geometry, -title, -icon, -name, -sync, -nograb and
// -dograb belong to the X11 platform.
const QStringList qtOptionsWithValue = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"),
    QStringLiteral("stylesheet"), QStringLiteral("display"), QStringLiteral("geometry"),
    QStringLiteral("title"), QStringLiteral("icon"), QStringLiteral("name")};
const QStringList qtOptionsWithEquals = {QStringLiteral("style="), QStringLiteral("stylesheet="),
                                         QStringLiteral("qmljsdebugger=")};
const QStringList qtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                             QStringLiteral("testability"), QStringLiteral("sync"),
                             QStringLiteral("nograb"), QStringLiteral("dograb")};

// How many arguments from `argument` on make one of Qt's options: 1 or 2, 0 when it is none.
int qtOptionLength(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return 0;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    if (qtFlags.contains(name))
        return 1;
    if (qtOptionsWithValue.contains(name))
        return 2;
    for (const QString &withEquals : qtOptionsWithEquals)
        if (name.startsWith(withEquals))
            return 1;
    return 0;
}

CommandLineAnswer refuse(const QString &why)
{
    CommandLineAnswer answer;
    answer.status = usageError;
    answer.error = programName + QStringLiteral(": ") + why + QStringLiteral("\nTry '") + programName
        + QStringLiteral(" --help' for more information.\n");
    return answer;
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
    // Qt's own options are QApplication's; what remains is this program's.
    QStringList own = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--")) {
            own += arguments.mid(i);
            break;
        }
        const int length = qtOptionLength(arguments.at(i));
        if (length == 0)
            own.append(arguments.at(i));
        else if (i + length > arguments.size())
            return refuse(QStringLiteral("Missing value after '%1'.").arg(arguments.at(i)));
        else
            i += length - 1;
    }
    if (own.size() <= 1)
        return {0, {}, {}, true, {}};

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Launcher for the dboy Game Boy emulator. Without options it opens its main window and\n"
        "keeps its settings in Gameboy.INI in the current directory; see palvane(1).\n"
        "Qt's standard options, such as -platform, -style and -reverse, are taken as by any Qt\n"
        "program."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption cannotStart(
        QStringLiteral("cannot-start"),
        QStringLiteral("Show <reason> in a message box and exit with status 1, without "
                       "starting the launcher (for palvane-desktop)."),
        QStringLiteral("reason"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(cannotStart);

    if (!parser.parse(own))
        return refuse(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        return refuse(QStringLiteral("Unexpected argument '%1'.").arg(positional.first()));
    if (parser.isSet(help))
        return {0, parser.helpText(), {}, false, {}};
    if (parser.isSet(version))
        return {0, programName + QStringLiteral(" " PALVANE_VERSION "\n"), {}, false, {}};
    if (parser.isSet(cannotStart)) {
        if (parser.value(cannotStart).isEmpty())
            return refuse(QStringLiteral("The reason after '--cannot-start' is empty."));
        return {1, {}, {}, false, parser.value(cannotStart)};
    }
    // Only "--" is left, which ends the options and brings no argument.
    return refuse(QStringLiteral("Unexpected argument '%1'.").arg(own.value(1)));
}

std::optional<int> answerCommandLine(int &argc, char **argv)
{
    if (argc <= 1)
        return std::nullopt;
    CommandLineAnswer answer;
    {
        // A QCoreApplication decodes the arguments as Qt does everywhere else, without the
        // platform plugin that a QApplication would load. It is gone before the program's
        // QApplication is made.
        const QCoreApplication application(argc, argv);
        answer = answerCommandLine(QCoreApplication::arguments());
    }
    if (answer.openWindows)
        return std::nullopt;
    if (!answer.box.isEmpty()) {
        const QApplication application(argc, argv);
        host::realMessageBoxes().show(answer.box, host::vbCritical, QStringLiteral("Palvane"));
        return answer.status;
    }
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
