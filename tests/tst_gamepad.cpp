// Game controllers on the real windows, through SDL's virtual joysticks: the whole job by pad,
// the wait window, a launcher that is not active, buttons held across activation, directions
// that repeat and never two at once, pads that come and go, and a user's own mapping.

#include "support/Sandbox.h"
#include "support/StandInEmulator.h"

#include <core/Launcher.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/Gamepad.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/runtime/MsgBox.h>
#include <host/runtime/StorageWait.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using testing::settingsFile;
using testing::stored;

namespace {

constexpr int SeenWithinMs = 5000;

// The plain joysticks that only a mapping makes controllers: a vendor and product of their
// own, as SDL 2.26 matches no mapping to a virtual joystick without them.
constexpr Uint16 JoystickVendor = 0x1209;
constexpr Uint16 FirstJoystick = 0x7001;
constexpr Uint16 SecondJoystick = 0x7002;

// The GUID of a virtual joystick of that vendor and `product`, as a mapping names it: the virtual
// bus, no checksum, vendor and product in little-endian order, the virtual driver's mark.
QByteArray joystickGuid(Uint16 product)
{
    const auto le = [](Uint16 value) {
        return QByteArray::number(value & 0xff, 16).rightJustified(2, '0')
            + QByteArray::number(value >> 8, 16).rightJustified(2, '0');
    };
    return "ff000000" + le(JoystickVendor) + "0000" + le(product) + "000000007600";
}

// A mapping line for it, whose D-pad down is button `down`.
QByteArray joystickMapping(Uint16 product, const char *down)
{
    return joystickGuid(product) + ",Palvane test joystick,a:b0,b:b1,back:b4,start:b6,dpup:b11,dpdown:"
        + down + ",dpleft:b13,dpright:b14,platform:" + SDL_GetPlatform() + ",\n";
}

// A controller made of SDL's virtual joysticks. As a mapped one it has the layout of the mapping
// database, its buttons and axes numbered as SDL numbers a controller's; an unmapped one is a
// plain joystick with as many buttons and axes, that only a mapping makes a controller. The
// launcher reads it as any other; the test only sets its state and never pumps SDL's events.
class VirtualPad {
public:
    explicit VirtualPad(bool mapped = true, Uint16 product = 0)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(mapped ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.button_mask = (1u << desc.nbuttons) - 1;
        desc.axis_mask = (1u << desc.naxes) - 1;
        desc.name = mapped ? "Palvane test pad" : "Palvane test joystick";
        // A joystick that a mapping file names by its GUID needs a vendor and a product: SDL
        // 2.26 matches no file's mapping to a virtual one without them.
        if (!mapped) {
            desc.vendor_id = JoystickVendor;
            desc.product_id = product;
        }
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        if (device < 0)
            qFatal("cannot attach a virtual joystick: %s", SDL_GetError());
        m_joystick = SDL_JoystickOpen(device);
        if (!m_joystick)
            qFatal("cannot open the virtual joystick: %s", SDL_GetError());
        m_id = SDL_JoystickInstanceID(m_joystick);
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    void set(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0); }
    // Whether the launcher's reading of the pads has seen the button as it is now set.
    bool seen(int button, bool down) const { return (SDL_JoystickGetButton(m_joystick, button) != 0) == down; }
    void tilt(double x, double y)
    {
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTX, Sint16(x * 32767));
        SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTY, Sint16(y * 32767));
    }
    bool seenTilt(double x, double y) const
    {
        return SDL_JoystickGetAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTX) == Sint16(x * 32767)
            && SDL_JoystickGetAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTY) == Sint16(y * 32767);
    }

    // Its GUID as a mapping names it, without the checksum of its name.
    QByteArray guidWithoutCrc() const
    {
        char text[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(m_joystick), text, sizeof text);
        return QByteArray(text).replace(4, 4, "0000");
    }

    // Pulled out.
    void detach()
    {
        if (!m_joystick)
            return;
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int device = 0; device < SDL_NumJoysticks(); ++device)
            if (SDL_JoystickGetDeviceInstanceID(device) == m_id)
                SDL_JoystickDetachVirtual(device);
    }

private:
    SDL_Joystick *m_joystick = nullptr;
    SDL_JoystickID m_id = -1;
};

// Sets a button as a player's thumb does, and returns once the launcher has read it.
[[nodiscard]] bool hold(VirtualPad &pad, int button, bool down = true)
{
    pad.set(button, down);
    return QTest::qWaitFor([&] { return pad.seen(button, down); }, SeenWithinMs);
}

[[nodiscard]] bool tap(VirtualPad &pad, int button)
{
    return hold(pad, button) && hold(pad, button, false);
}

[[nodiscard]] bool tilt(VirtualPad &pad, double x, double y)
{
    pad.tilt(x, y);
    return QTest::qWaitFor([&] { return pad.seenTilt(x, y); }, SeenWithinMs);
}

// Steps taken one after another from a timer, which goes on inside a message box's own event
// loop: each step is tried until it says it is done. One that is not done in time ends the
// script and closes the modal window, so that nothing waits for ever.
class Script {
public:
    using Step = std::function<bool()>;

    explicit Script(QList<Step> steps) : m_steps(std::move(steps))
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (finished())
                return m_timer.stop();
            if (m_steps[m_next]()) {
                ++m_next;
                m_clock.restart();
            } else if (m_clock.elapsed() > SeenWithinMs) {
                failedAt = m_next;
                m_timer.stop();
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
            }
        });
        m_timer.start(10);
    }

    bool finished() const { return m_next == m_steps.size(); }
    qsizetype failedAt = -1;

private:
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// A step that sets a button and is done once the launcher has read it.
Script::Step setButton(VirtualPad &pad, int button, bool down)
{
    return [&pad, button, down, set = false]() mutable {
        if (!set)
            pad.set(button, down);
        set = true;
        return pad.seen(button, down);
    };
}

host::Gamepad &gamepadOf(ui::frmMain &main)
{
    auto *pad = main.findChild<host::Gamepad *>();
    if (!pad)
        qFatal("the main window has no game controller");
    return *pad;
}

// The main window started, shown, active, and reading the pads.
ui::frmMain &showMain(ui::Forms &forms)
{
    ui::frmMain &main = forms.mainForm();
    main.Show();
    if (!QTest::qWaitForWindowActive(&main))
        qFatal("the main window did not become active");
    return main;
}

QProgressDialog *waitWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("storageWait") && widget->isVisible())
            return qobject_cast<QProgressDialog *>(widget);
    return nullptr;
}

} // namespace

class TestGamepad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // SDL reads it once, as its joysticks start, which is here: SDL is held for the whole
        // run, so that the virtual pads outlive each launcher's own use of SDL.
        qputenv("SDL_GAMECONTROLLERCONFIG", joystickMapping(SecondJoystick, "b10"));
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        QVERIFY2(SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0, SDL_GetError());
        QStandardPaths::setTestModeEnabled(true);
    }

    // A program that ended asked the event loop to quit when none was running; Qt keeps that
    // for the next loop, which a message box's would be, and it would end at once. A loop run
    // and quit here takes it.
    void cleanup()
    {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    void cleanupTestCase()
    {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        qunsetenv("SDL_GAMECONTROLLERCONFIG");
    }

    // From start-up to the end by pad alone: to a folder on another drive, a ROM chosen, the
    // emulator started, the settings shown and closed with "Close and Save", "Exit".
    void theWholeJobByPad()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        const QString usb = box.makeDir("usb");
        box.makeDir("usb/games");
        box.writeFile("usb/games/alpha.gb", "rom");
        box.writeFile("usb/games/tetris.gb", "rom");
        box.makeDir("shots");
        testing::writeBitmap(box.path("shots/tetris.gb1.bmp"), {8, 8}, Qt::green);
        testing::writeBitmap(box.path("shots/tetris.gb2.bmp"), {8, 8}, Qt::blue);
        box.writeFile(core::SettingsFileName, settingsFile({"", "-fast", stored(box.path("shots")), ""}));
        const QList<host::Volume> mounted = {{testing::rootOf(box.path()), ""}, {usb, "USB"}};
        ui::Forms &forms = box.start({[&] { return mounted; }});
        ui::frmMain &main = showMain(forms);
        const int before = gamepadOf(main).connected();
        VirtualPad pad;
        QTRY_COMPARE_WITH_TIMEOUT(gamepadOf(main).connected(), before + 1, SeenWithinMs);
        const auto steps = [&](int button, int count) {
            for (int i = 0; i < count; ++i)
                if (!tap(pad, button))
                    return false;
            return true;
        };

        // Right past Exit, the filter, the files and the folders to the drive; the next one.
        QVERIFY(steps(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 5));
        QTRY_COMPARE(QApplication::focusWidget(), main.drvDrive);
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        QTRY_COMPARE(main.dirDirectory->Path(), usb);

        // Left to the folders: the one below the drive's root, opened with A.
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        QTRY_COMPARE(QApplication::focusWidget(), main.dirDirectory);
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_A));
        QTRY_COMPARE(main.dirDirectory->Path(), box.path("usb/games"));

        // Left to the files: R1 pages down to the last one, which becomes the ROM.
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        QTRY_COMPARE(QApplication::focusWidget(), main.filFiles);
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
        const QString rom = box.path("usb/games/tetris.gb");
        QTRY_COMPARE(main.launcher().state().strRomPath, rom);
        QCOMPARE(main.Picture1->picture().pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(main.Picture2->picture().pixelColor(0, 0), QColor(Qt::blue));
        // A on the file chooses it again and starts nothing; Start does.
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_A));
        QTest::qWait(200);
        QVERIFY(dboy.runs().isEmpty());
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_START));
        QTRY_COMPARE(dboy.runs(), QList<QStringList>({{rom, "-fast"}}));

        // Back opens the settings; right to "Close and Save", pressed with A.
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_BACK));
        ui::frmSettings &settings = forms.settings();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        QCOMPARE(QApplication::focusWidget(), settings.txtCommand);
        QVERIFY(steps(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 2));
        QTRY_COMPARE(QApplication::focusWidget(), settings.cmdClose);
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_A));
        QTRY_VERIFY(!settings.isVisible());
        const QByteArray saved = settingsFile({stored(rom), "-fast", stored(box.path("shots")), stored(box.path("usb/games"))});
        QCOMPARE(box.readFile(core::SettingsFileName), saved);

        // The desktop gives the main window the focus back; left twice to Exit, and A.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(QApplication::focusWidget(), main.filFiles);
        QVERIFY(steps(SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2));
        QTRY_COMPARE(QApplication::focusWidget(), main.cmdExit);
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_A));
        QTRY_VERIFY(box.program.hasEnded());
        QCOMPARE(box.readFile(core::SettingsFileName), saved);
        QCOMPARE(dboy.runs().size(), 1);
    }

    // A real message box, inside whose own event loop the pad goes on: B answers No, the
    // D-pad moves between the buttons and A presses the one in focus.
    void aQuestionAnsweredByPad()
    {
        testing::Sandbox box;
        box.messages.passTo = &host::realMessageBoxes();
        const QByteArray before = settingsFile({"", "-fast", "", ""});
        box.writeFile(core::SettingsFileName, before);
        ui::Forms &forms = box.start();
        ui::frmMain &main = showMain(forms);
        const int connected = gamepadOf(main).connected();
        VirtualPad pad;
        QTRY_COMPARE_WITH_TIMEOUT(gamepadOf(main).connected(), connected + 1, SeenWithinMs);
        // Options too long to save: Exit asks whether to exit without saving.
        forms.txtCommand().setText(QString(200, QLatin1Char('x')));
        const auto question = [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); };
        const auto focusOn = [&](QMessageBox::StandardButton button) {
            return [=] { return question() && QApplication::focusWidget() == question()->button(button); };
        };
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
        QTRY_COMPARE(QApplication::focusWidget(), main.cmdExit);

        // What follows happens inside the box's own loop.
        const Script script({
            focusOn(QMessageBox::No), setButton(pad, SDL_CONTROLLER_BUTTON_B, true),
            setButton(pad, SDL_CONTROLLER_BUTTON_B, false),
            // The desktop gives the main window the focus back once the box is gone.
            [&] {
                if (!question() && !QApplication::activeWindow())
                    main.activateWindow();
                return QApplication::focusWidget() == main.cmdExit && !box.program.hasEnded();
            },
            setButton(pad, SDL_CONTROLLER_BUTTON_A, true), setButton(pad, SDL_CONTROLLER_BUTTON_A, false),
            focusOn(QMessageBox::No), setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true),
            setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), focusOn(QMessageBox::Yes),
            setButton(pad, SDL_CONTROLLER_BUTTON_A, true), setButton(pad, SDL_CONTROLLER_BUTTON_A, false),
        });
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_A));
        QTRY_VERIFY_WITH_TIMEOUT(script.finished() || script.failedAt >= 0, 30'000);
        QCOMPARE(script.failedAt, -1);
        QTRY_VERIFY(box.program.hasEnded());
        QCOMPARE(box.readFile(core::SettingsFileName), before);
    }

    // While the window's thread waits for storage, the pad is held back as the keyboard is; once
    // the wait's window is up, B is its Cancel.
    void theWaitWindowIsCancelledWithB()
    {
        testing::Sandbox box;
        box.writeFile("a.gb", "rom");
        box.writeFile("b.gb", "rom");
        ui::frmMain &main = showMain(box.start());
        const int before = gamepadOf(main).connected();
        VirtualPad pad;
        QTRY_COMPARE_WITH_TIMEOUT(gamepadOf(main).connected(), before + 1, SeenWithinMs);
        main.filFiles->setFocus();
        const QString romBefore = main.launcher().state().strRomPath;

        bool readDuringTheQuietWait = false;
        bool pressedB = false;
        QTimer player;
        connect(&player, &QTimer::timeout, &player, [&] {
            if (!waitWindow()) {
                pad.set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
                readDuringTheQuietWait |= pad.seen(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
            } else if (!pressedB) {
                pressedB = true;
                pad.set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
                pad.set(SDL_CONTROLLER_BUTTON_B, true);
            } else if (pad.seen(SDL_CONTROLLER_BUTTON_B, true)) {
                pad.set(SDL_CONTROLLER_BUTTON_B, false);
            }
        });
        player.start(10);
        QElapsedTimer clock;
        clock.start();
        // A read that the storage never answers, as a share whose server has gone.
        const std::optional<int> answer = host::waitForStorage<int>(
            box.program.waits(), {.doing = QStringLiteral("Reading"), .path = box.path("share")},
            [](host::StorageProgress &progress) {
                QElapsedTimer held;
                held.start();
                while (!progress.givenUp() && held.elapsed() < 30'000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return 1;
            });
        player.stop();
        QVERIFY2(clock.elapsed() < 20'000, "the wait was not cancelled");
        QVERIFY(!answer);
        QVERIFY(pressedB);
        QVERIFY(!readDuringTheQuietWait);
        QTRY_VERIFY(!waitWindow());
        QVERIFY(hold(pad, SDL_CONTROLLER_BUTTON_B, false));
        // The Down held during the wait reached the wait's window, not the list behind it.
        QTest::qWait(100);
        QCOMPARE(main.launcher().state().strRomPath, romBefore);
    }

    // Once another program's window has the focus (the emulator's), the launcher does not read
    // the pads at all. Buttons still held when it comes back do nothing until pressed again.
    void anInactiveLauncherIgnoresThePad()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        for (const char *name : {"a.gb", "b.gb", "c.gb"})
            box.writeFile(name, "rom");
        ui::frmMain &main = showMain(box.start());
        const int before = gamepadOf(main).connected();
        VirtualPad pad;
        QTRY_COMPARE_WITH_TIMEOUT(gamepadOf(main).connected(), before + 1, SeenWithinMs);
        main.filFiles->setFocus();
        const int row = main.filFiles->currentIndex().row();

        // A window of no launcher's, as the emulator's is.
        QWindow game;
        game.resize(160, 144);
        game.show();
        QTRY_VERIFY(QGuiApplication::focusWindow() == &game);
        QCOMPARE(QApplication::activeWindow(), nullptr);
        pad.set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
        pad.set(SDL_CONTROLLER_BUTTON_START, true);
        pad.tilt(0, 1);
        QTest::qWait(300);
        QVERIFY(pad.seen(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
        QVERIFY(pad.seen(SDL_CONTROLLER_BUTTON_START, false));

        // Back to the launcher with all three held, past the first repeat: nothing.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTRY_VERIFY(pad.seen(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true) && pad.seen(SDL_CONTROLLER_BUTTON_START, true));
        QTest::qWait(800);
        QVERIFY(hold(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
        QVERIFY(hold(pad, SDL_CONTROLLER_BUTTON_START, false));
        QVERIFY(tilt(pad, 0, 0));
        QTest::qWait(100);
        QCOMPARE(main.launcher().state().strRomPath, QString());
        QCOMPARE(main.filFiles->currentIndex().row(), row);
        QVERIFY(dboy.runs().isEmpty());

        // Pressed again, they act.
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        QTRY_COMPARE(main.filFiles->currentIndex().row(), row + 1);
        QVERIFY(tilt(pad, 0, 1) && tilt(pad, 0, 0));
        QTRY_COMPARE(main.filFiles->currentIndex().row(), row + 2);
        const QString rom = box.path(main.filFiles->List(row + 2));
        QCOMPARE(main.launcher().state().strRomPath, rom);
        QVERIFY(tap(pad, SDL_CONTROLLER_BUTTON_START));
        QTRY_COMPARE(dboy.runs(), QList<QStringList>({{rom}}));
    }

    // A held direction repeats; a stick inside its dead zone does nothing; a diagonal makes one
    // move; a pad pulled while it holds a direction stops the repeat.
    void directionsRepeatOneWayAtATime()
    {
        testing::Sandbox box;
        for (int i = 0; i < 40; ++i)
            box.writeFile(QStringLiteral("rom%1.gb").arg(i, 2, 10, QLatin1Char('0')), "rom");
        box.makeDir("sub");
        ui::frmMain &main = showMain(box.start());
        const int before = gamepadOf(main).connected();
        auto pad = std::make_unique<VirtualPad>();
        QTRY_COMPARE_WITH_TIMEOUT(gamepadOf(main).connected(), before + 1, SeenWithinMs);
        main.filFiles->setFocus();
        const int first = main.filFiles->currentIndex().row();

        QVERIFY(tilt(*pad, 0.3, -0.35));
        QTest::qWait(100);
        QCOMPARE(main.filFiles->currentIndex().row(), first);
        QCOMPARE(main.launcher().state().strRomPath, QString());
        // Down and to the right, further down: one move down, and the focus stays.
        QVERIFY(tilt(*pad, 0.6, 0.7));
        QTRY_COMPARE(main.filFiles->currentIndex().row(), first + 1);
        QCOMPARE(QApplication::focusWidget(), main.filFiles);
        // Held, it repeats as a key does.
        QTRY_VERIFY_WITH_TIMEOUT(main.filFiles->currentIndex().row() >= first + 4, SeenWithinMs);
        QVERIFY(tilt(*pad, 0, 0));
        // A repeat that came before the stick's return may still be on its way.
        QTest::qWait(50);
        const int stopped = main.filFiles->currentIndex().row();
        QTest::qWait(300);
        QCOMPARE(main.filFiles->currentIndex().row(), stopped);
        QCOMPARE(QApplication::focusWidget(), main.filFiles);

        // Down and right on the D-pad at once: one move, the one that counts first.
        pad->set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
        pad->set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
        QTRY_VERIFY(pad->seen(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true) && pad->seen(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true));
        QTRY_COMPARE(main.filFiles->currentIndex().row(), stopped + 1);
        QVERIFY(hold(*pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
        QVERIFY(hold(*pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false));
        QTest::qWait(100);
        QCOMPARE(QApplication::focusWidget(), main.filFiles);
        QCOMPARE(main.filFiles->currentIndex().row(), stopped + 1);
        // Right held, then down as well: the focus moves once, and down does nothing.
        QVERIFY(hold(*pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
        QTRY_COMPARE(QApplication::focusWidget(), main.dirDirectory);
        const QModelIndex folder = main.dirDirectory->currentIndex();
        QVERIFY(hold(*pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        QVERIFY(hold(*pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false));
        QVERIFY(hold(*pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
        QTest::qWait(100);
        QCOMPARE(QApplication::focusWidget(), main.dirDirectory);
        QCOMPARE(main.dirDirectory->currentIndex(), folder);

        // Pulled out while it repeats: the repeat stops with it.
        main.filFiles->setFocus();
        const int from = main.filFiles->currentIndex().row();
        QVERIFY(hold(*pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        QTRY_VERIFY_WITH_TIMEOUT(main.filFiles->currentIndex().row() >= from + 2, SeenWithinMs);
        pad.reset();
        QTRY_COMPARE(gamepadOf(main).connected(), before);
        const int pulledAt = main.filFiles->currentIndex().row();
        QTest::qWait(400);
        QCOMPARE(main.filFiles->currentIndex().row(), pulledAt);
    }

    // Pads connected and pulled at any moment, several at once, any of them driving; a button
    // held as a pad connects does nothing until pressed again.
    void padsComeAndGo()
    {
        testing::Sandbox box;
        box.makeDir("d1");
        box.makeDir("d2");
        ui::frmMain &main = showMain(box.start());
        host::Gamepad &gamepad = gamepadOf(main);
        const int before = gamepad.connected();
        main.dirDirectory->setFocus();
        const auto row = [&] { return main.dirDirectory->currentIndex().row(); };

        auto first = std::make_unique<VirtualPad>();
        QTRY_COMPARE_WITH_TIMEOUT(gamepad.connected(), before + 1, SeenWithinMs);
        const int start = row();
        QVERIFY(tap(*first, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        QTRY_COMPARE(row(), start + 1);

        // A second one, its A held as it connects.
        auto second = std::make_unique<VirtualPad>();
        second->set(SDL_CONTROLLER_BUTTON_A, true);
        QTRY_COMPARE_WITH_TIMEOUT(gamepad.connected(), before + 2, SeenWithinMs);
        QTRY_VERIFY(second->seen(SDL_CONTROLLER_BUTTON_A, true));
        QVERIFY(hold(*second, SDL_CONTROLLER_BUTTON_A, false));
        QTest::qWait(100);
        QCOMPARE(main.dirDirectory->Path(), box.path());
        QVERIFY(tap(*second, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        QTRY_COMPARE(row(), start + 2);
        QVERIFY(tap(*first, SDL_CONTROLLER_BUTTON_DPAD_UP));
        QTRY_COMPARE(row(), start + 1);

        // The first pulled: the second drives on, and opens the folder.
        first.reset();
        QTRY_COMPARE(gamepad.connected(), before + 1);
        const QString chosen = main.dirDirectory->List(row());
        QVERIFY(tap(*second, SDL_CONTROLLER_BUTTON_A));
        QTRY_COMPARE(main.dirDirectory->Path(), chosen);
        second.reset();
        QTRY_COMPARE(gamepad.connected(), before);
    }

    // A plain joystick that only the user's mapping file makes a controller; a mapping in
    // SDL_GAMECONTROLLERCONFIG (set before SDL started, see initTestCase) wins over the file's.
    void theUsersOwnMapping()
    {
        const QString file = host::Gamepad::userMappingFile();
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        const auto cleanUp = qScopeGuard([&] { QFile::remove(file); });
        VirtualPad first(false, FirstJoystick);
        VirtualPad second(false, SecondJoystick);
        QCOMPARE(second.guidWithoutCrc(), joystickGuid(SecondJoystick));
        const auto downMoves = [&](ui::frmMain &main, VirtualPad &pad, int button) {
            main.filFiles->setFocus();
            const int before = main.filFiles->currentIndex().row();
            if (!tap(pad, button))
                return false;
            return QTest::qWaitFor([&] { return main.filFiles->currentIndex().row() != before; }, 1000);
        };

        for (const bool withFile : {false, true}) {
            testing::Sandbox box;
            for (const char *name : {"a.gb", "b.gb", "c.gb", "d.gb"})
                box.writeFile(name, "rom");
            if (withFile) {
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write("# the user's own\n" + joystickMapping(FirstJoystick, "b12")
                          + joystickMapping(SecondJoystick, "b12"));
            }
            ui::frmMain &main = showMain(box.start());
            if (!withFile) {
                QVERIFY(!downMoves(main, first, 12));
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(gamepadOf(main).connected() >= 2, SeenWithinMs);
            QVERIFY(downMoves(main, first, 12));
            QVERIFY(!downMoves(main, second, 12));
            QVERIFY(downMoves(main, second, 10));
        }
    }
};

QTEST_MAIN(TestGamepad)
#include "tst_gamepad.moc"
