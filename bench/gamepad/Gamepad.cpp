/*
 * Measures what pad support costs the launcher, each figure taken in a child process of its own so
 * that no measure's state reaches the next. gamepadRows starts this program again in idle mode
 * through runChild; idleChild then loads SDL at run time, attaches a virtual controller if asked,
 * starts the launcher, waits until its window and the controller are ready, and prints the
 * processor time of ten idle seconds. Start-up is timed the same way against a second build named
 * in an environment variable. Each pair of figures comes from alternating rounds and becomes a row
 * with its floors.
 */
#include "gamepad/Gamepad.h"

#include "harness/Children.h"
#include "harness/Launcher.h"
#include "harness/Timing.h"

#include <host/controls/Gamepad.h>
#include <host/runtime/Program.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <QWindow>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <ctime>

namespace bench {
namespace {

// Also sets each idle child's time limit in idleMs: (10 + 60) s, so 70,000 ms.
constexpr int IdleSeconds = 10;
// The idle launcher takes a tenth of a millisecond of processor time in ten seconds, whatever
// is connected: the row with the bound takes as many rounds as the other rows, so that its
// median is not the noise of a few; the row only reported, fewer.
constexpr int ReportRounds = 3;

// Runs the event loop for `ms`, as the launcher idles in it.
void idle(int ms)
{
    QEventLoop loop;
    // The nested loop keeps timers, painting and the launcher's own polling running while the
    // caller waits; the single shot quits it after `ms`.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done`, or fails the run after half a minute.
template <typename Condition>
void idleUntil(Condition done, const char *what)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Polled every 10 ms; qFatal ends the child with a failure, which its parent sees as
        // runChild returning nothing.
        if (clock.elapsed() > 30000)
            qFatal("%s did not happen within half a minute", what);
        idle(10);
    }
}

// Processor time of every thread of this process in milliseconds: 2 s and 500,000 ns give 2000.5.
// Only differences of two readings are used.
double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// A controller made of SDL's virtual joysticks, through the library the launcher loads itself:
// linked into this program, SDL would load with every child's start-up.
void connectController()
{
    // Tries the name with version 0 first, then the plain name; if neither loads, the child ends.
    QLibrary sdl(QStringLiteral("SDL2-2.0"), 0);
    if (!sdl.load()) {
        sdl.setFileName(QStringLiteral("SDL2"));
        if (!sdl.load())
            qFatal("cannot load SDL: %s", qPrintable(sdl.errorString()));
    }
    // Each function is looked up by name and cast to the type of its declaration in SDL.h, so the
    // header supplies only signatures and constants.
    const auto init = reinterpret_cast<decltype(&SDL_InitSubSystem)>(sdl.resolve("SDL_InitSubSystem"));
    const auto attach = reinterpret_cast<decltype(&SDL_JoystickAttachVirtualEx)>(sdl.resolve("SDL_JoystickAttachVirtualEx"));
    const auto hint = reinterpret_cast<decltype(&SDL_SetHint)>(sdl.resolve("SDL_SetHint"));
    if (!init || !attach || !hint)
        qFatal("SDL lacks the virtual joysticks");
    // Set before the joystick subsystem starts, so that SDL installs no signal handlers of its own
    // in the child.
    hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (init(SDL_INIT_JOYSTICK) != 0)
        qFatal("cannot start SDL's joysticks");
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    // One bit per button or axis marks it present: n of them give the lowest n bits set, so 6 axes
    // give 0b111111.
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.axis_mask = (1u << desc.naxes) - 1;
    desc.name = "Palvane bench pad";
    if (attach(&desc) < 0)
        qFatal("cannot attach a virtual controller");
}

// Runs one idle child and returns the first field it printed, its processor milliseconds; the
// flags go over as "0" or "1".
double idleMs(bool controller, bool active, const QString &workDir, QSize size)
{
    const std::optional<QList<QByteArray>> fields =
        runChild(QStringLiteral("idle"),
                 {QString::number(size.width()), QString::number(size.height()),
                  QString::number(int(controller)), QString::number(int(active))},
                 workDir, (IdleSeconds + 60) * 1000);
    if (!fields)
        qFatal("the idle child failed");
    return fields->value(0).toDouble();
}

} // namespace

int idleChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("palvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = childArguments();
    // childArguments drops --child, MODE and CLOCK, so entries 0 and 1 are the width and height
    // and 2 and 3 the two flags.
    const bool controller = args.value(2) == QLatin1String("1");
    const bool active = args.value(3) == QLatin1String("1");
    // Attached before the launcher is made; the launcher must then report exactly one connected
    // controller below.
    if (controller)
        connectController();
    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    ui::frmMain &main = startLauncher(forms);
    idleUntil([&] { return QApplication::activeWindow() == &main; }, "the main window's activation");
    // Dereferenced only when a controller was attached.
    const host::Gamepad *pad = main.findChild<host::Gamepad *>();
    if (controller)
        idleUntil([&] { return pad->connected() == 1; }, "the controller's connection");
    // SDL is started once the window is painted; then it is left to settle.
    idle(1000);
    // Another program's window takes the focus, as the emulator's does.
    QWindow other;
    // `other` lives until the function returns, so it stays shown and active through the whole
    // measurement.
    if (!active) {
        other.resize(160, 144);
        other.show();
        // QApplication::activeWindow names only widgets, so it turns null once the bare QWindow
        // has the focus; 200 ms more let the switch settle.
        idleUntil([] { return QApplication::activeWindow() == nullptr; }, "the other window's activation");
        idle(200);
    }
    // Only the ten idle seconds are counted: set-up, SDL's start and the focus change all fall
    // before this reading.
    const double before = processorMs();
    idle(IdleSeconds * 1000);
    std::printf("%.3f\n", processorMs() - before);
    std::fflush(stdout);
    return 0;
}

// Returns three rows: start-up with and without pad support, and idle processor time with and
// without a controller, first with another window active, then with the main window active.
QList<Row> gamepadRows(const Data &data, QSize size)
{
    QList<Row> rows;
    const QString figure = QStringLiteral("start-up until the main window is painted, with pad support (10,000 ROMs stored)");
    const QString floor = QStringLiteral("the same start-up of the launcher built without pad support");
    const QString without = qEnvironmentVariable("PALVANE_BENCH_WITHOUT_PAD");
    // Without a usable second build the start-up row is still listed, but as not measured, with
    // the reason the table prints.
    if (without.isEmpty() || !QFileInfo(without).isExecutable()) {
        rows.append({figure, QStringLiteral("ms"), 0, {}, {}, QStringLiteral("1.02"), QStringLiteral("1.05"), false,
                     QStringLiteral("no launcher built without pad support named in PALVANE_BENCH_WITHOUT_PAD")});
    } else {
        // Times one start-up of the given build in the working directory that remembers 10,000
        // ROMs; a failed child, or one over 60 s, ends the run.
        const auto start = [&](const QString &program) {
            const std::optional<QList<QByteArray>> fields =
                runChildOf(program, QStringLiteral("launcher"),
                           {QString::number(size.width()), QString::number(size.height())}, data.work(), 60000);
            if (!fields)
                qFatal("the start-up child of %s failed", qPrintable(program));
            return fields->value(0).toDouble();
        };
        // m[0] is this build's figure and m[1] the other build's, in the order the functions are
        // given; m[1] serves as both floors.
        const std::vector<double> m = alternate(ProcessRounds, {[&](int) { return start(QCoreApplication::applicationFilePath()); },
                                                                [&](int) { return start(without); }});
        rows.append({figure, QStringLiteral("ms"), m[0], {floor, m[1]}, {floor, m[1]}, QStringLiteral("1.02"),
                     QStringLiteral("1.05")});
    }

    const QString work = data.work();
    // Both rows keep another window active, so the controller is their only difference and the
    // ratio is its cost.
    std::vector<double> m = alternate(Rounds, {[&](int) { return idleMs(true, false, work, size); },
                                                   [&](int) { return idleMs(false, false, work, size); }});
    const Floor inactive{QStringLiteral("the same without a controller"), m[1]};
    rows.append({QStringLiteral("processor time of the idle launcher over 10 s, a controller connected and another "
                                "program's window active"),
                 QStringLiteral("ms"), m[0], inactive, inactive, QStringLiteral("1.0"), QStringLiteral("1.1")});
    m = alternate(ReportRounds, {[&](int) { return idleMs(true, true, work, size); },
                               [&](int) { return idleMs(false, true, work, size); }});
    // One floor serves as real and plain floor; the empty goal and limit make the table print
    // "report" and a dash.
    const Floor activeFloor{QStringLiteral("the same without a controller (SDL asked twice a second)"), m[1]};
    rows.append({QStringLiteral("processor time of the idle launcher over 10 s, a controller connected and the main "
                                "window active (SDL asked 60 times a second)"),
                 QStringLiteral("ms"), m[0], activeFloor, activeFloor, QString(), QString()});
    return rows;
}

} // namespace bench
