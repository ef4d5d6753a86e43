#include "Gamepad.h"

#include "PadKeys.h"

#include <host/os/Files.h>
#include <host/runtime/Program.h>
#include <host/runtime/StorageWait.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLibrary>
#include <QPointF>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace host {

namespace {

// How often SDL is asked for its events while a launcher window is active: with a controller
// connected, often enough that a press is felt at once; with none, for a new one only.
constexpr int PumpMs = 16;
constexpr int LookMs = 500;
// A mapping file is a few hundred kilobytes; nothing larger is read.
constexpr qint64 MappingFileLimit = 8 << 20;

// The functions of SDL that the launcher calls, found in the library at run time.
struct Sdl {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_SetMainReady) SetMainReady;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_PumpEvents) PumpEvents;
    decltype(&SDL_PeepEvents) PeepEvents;
    decltype(&SDL_NumJoysticks) NumJoysticks;
    decltype(&SDL_JoystickGetDeviceInstanceID) JoystickGetDeviceInstanceID;
    decltype(&SDL_IsGameController) IsGameController;
    decltype(&SDL_GameControllerOpen) GameControllerOpen;
    decltype(&SDL_GameControllerClose) GameControllerClose;
    decltype(&SDL_GameControllerUpdate) GameControllerUpdate;
    decltype(&SDL_GameControllerGetButton) GameControllerGetButton;
    decltype(&SDL_GameControllerGetAxis) GameControllerGetAxis;
    decltype(&SDL_GameControllerAddMappingsFromRW) GameControllerAddMappingsFromRW;
    decltype(&SDL_RWFromConstMem) RWFromConstMem;
};

// SDL's functions, from the library loaded now (the system keeps one copy for the process);
// none where the library or one of its functions is missing, with why in `why`.
std::optional<Sdl> loadSdl(QString &why)
{
    // The name on Linux (libSDL2-2.0.so.0), then the one on Windows (SDL2.dll).
    QLibrary library(QStringLiteral("SDL2-2.0"), 0);
    if (!library.load()) {
        library.setFileName(QStringLiteral("SDL2"));
        if (!library.load()) {
            why = library.errorString();
            return std::nullopt;
        }
    }
    Sdl functions{};
    bool all = true;
    const auto find = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (!function && all) {
            all = false;
            why = library.errorString();
        }
    };
    find(functions.SetHint, "SDL_SetHint");
    find(functions.SetMainReady, "SDL_SetMainReady");
    find(functions.InitSubSystem, "SDL_InitSubSystem");
    find(functions.QuitSubSystem, "SDL_QuitSubSystem");
    find(functions.GetError, "SDL_GetError");
    find(functions.PumpEvents, "SDL_PumpEvents");
    find(functions.PeepEvents, "SDL_PeepEvents");
    find(functions.NumJoysticks, "SDL_NumJoysticks");
    find(functions.JoystickGetDeviceInstanceID, "SDL_JoystickGetDeviceInstanceID");
    find(functions.IsGameController, "SDL_IsGameController");
    find(functions.GameControllerOpen, "SDL_GameControllerOpen");
    find(functions.GameControllerClose, "SDL_GameControllerClose");
    find(functions.GameControllerUpdate, "SDL_GameControllerUpdate");
    find(functions.GameControllerGetButton, "SDL_GameControllerGetButton");
    find(functions.GameControllerGetAxis, "SDL_GameControllerGetAxis");
    find(functions.GameControllerAddMappingsFromRW, "SDL_GameControllerAddMappingsFromRW");
    find(functions.RWFromConstMem, "SDL_RWFromConstMem");
    // Left loaded: QLibrary unloads nothing as it goes.
    if (!all)
        return std::nullopt;
    return functions;
}

constexpr std::array<std::pair<SDL_GameControllerButton, PadControl>, 10> Buttons{{
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadControl::DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadControl::DpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadControl::DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadControl::DpadRight},
    {SDL_CONTROLLER_BUTTON_A, PadControl::A},
    {SDL_CONTROLLER_BUTTON_B, PadControl::B},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadControl::L1},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadControl::R1},
    {SDL_CONTROLLER_BUTTON_START, PadControl::Start},
    {SDL_CONTROLLER_BUTTON_BACK, PadControl::Back},
}};

std::optional<PadControl> controlOf(int button)
{
    for (const auto &[sdlButton, control] : Buttons)
        if (sdlButton == button)
            return control;
    return std::nullopt;
}

double axisValue(Sint16 value)
{
    return std::clamp(double(value) / 32767.0, -1.0, 1.0);
}

// Reads the user's mapping file on a thread of the run's pool, as every touch of the disk is
// made; empty when there is none, or none that can be read.
StorageCall<QByteArray>::Work mappingFileRead(const QString &path)
{
    return [path](StorageProgress &) {
        const Result<ReadableFile> file = openRegularFile(path);
        if (!file)
            return QByteArray();
        QByteArray data(qsizetype(std::clamp<qint64>(file->size, 0, MappingFileLimit)), Qt::Uninitialized);
        const qint64 read = readAt(file->descriptor, 0, data.data(), data.size());
        closeFile(file->descriptor);
        data.resize(qsizetype(std::max<qint64>(read, 0)));
        return data;
    };
}

} // namespace

class Gamepad::Reader : public QObject {
public:
    Reader(Program &program, QWidget *window, QAbstractButton *start, QAction *back, QObject *parent)
        : QObject(parent), m_waits(program.waits()), m_window(window),
          m_keys(program.waits(), window, start, back, nullptr),
          // Read from the start, beside the start-up's own reads, and never waited for: the
          // pads are read without it until it is there. Started later, it would stall inside
          // whichever wait was on when the window first showed, on a home folder that stalls.
          m_mappingRead(std::make_unique<StorageCall<QByteArray>>(m_waits, mappingFileRead(userMappingFile())))
    {
        connect(&m_pump, &QTimer::timeout, this, &Reader::pump);
        m_starting.setSingleShot(true);
        connect(&m_starting, &QTimer::timeout, this, &Reader::follow);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, &Reader::follow);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &Reader::follow);
        window->installEventFilter(this);
    }

    ~Reader() override
    {
        if (!m_started)
            return;
        for (const auto &[id, controller] : m_pads)
            m_sdl->GameControllerClose(controller);
        m_sdl->QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    int connected() const { return int(m_pads.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint) {
            m_window->removeEventFilter(this);
            // Once this paint is on the screen.
            QTimer::singleShot(0, this, [this] {
                m_painted = true;
                follow();
            });
        }
        return false;
    }

private:
    bool launcherActive() const
    {
        return m_painted && QGuiApplication::applicationState() == Qt::ApplicationActive
            && QApplication::activeWindow();
    }

    // Reads the pads while a launcher window is active, and leaves SDL alone while none is.
    void follow()
    {
        const bool active = launcherActive();
        if (active == m_active)
            return;
        if (!active) {
            m_active = false;
            m_pump.stop();
            m_keys.stop();
            return;
        }
        // The first start waits for the mapping file, during which the focus may move on.
        if (!open() || !launcherActive())
            return;
        m_active = true;
        catchUp();
        schedule();
    }

    // Starts SDL's game controllers, in two steps. As it starts, SDL connects to the desktop's
    // message bus, which controllers never use: where the session names no bus, the bus library
    // starts one of its own, in a copy of this process that closes every file the launcher has
    // open, and one on a share that stalls holds that copy, and SDL with it. That step runs on a
    // thread of the run's pool, as storage is touched, and is never waited for: the
    // controllers start once it has ended. False until then, and where SDL cannot start.
    bool open()
    {
        if (m_started)
            return true;
        if (m_failed)
            return false;
        if (!m_sdl) {
            QString why;
            m_sdl = loadSdl(why);
            if (!m_sdl) {
                m_failed = true;
                qWarning("No game controllers: SDL cannot be loaded (%s)", qPrintable(why));
                return false;
            }
            // The launcher answers the session's signals itself; nothing of SDL's own windows
            // exists to have the focus, so its events are never held back for want of it.
            m_sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            m_sdl->SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            m_sdl->SetMainReady();
            // No subsystem: what SDL does on every start, the bus among it.
            m_busStep = std::make_unique<StorageCall<bool>>(
                m_waits, [start = m_sdl->InitSubSystem](StorageProgress &) { return start(0) == 0; });
        }
        if (!m_busStep->answerIfEnded()) {
            m_starting.start(PumpMs);
            return false;
        }
        m_busStep.reset();
        if (m_sdl->InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            m_failed = true;
            qWarning("No game controllers: %s", m_sdl->GetError());
            return false;
        }
        m_started = true;
        return true;
    }

    // The user's mappings once their read has ended; a pad that only they make a controller is
    // opened then.
    void addUserMappings()
    {
        if (!m_mappingRead)
            return;
        const std::optional<QByteArray> mappings = m_mappingRead->answerIfEnded();
        if (!mappings)
            return;
        m_mappingRead.reset();
        if (mappings->isEmpty())
            return;
        m_sdl->GameControllerAddMappingsFromRW(m_sdl->RWFromConstMem(mappings->constData(), int(mappings->size())), 1);
        openNew();
    }

    // What happened while no launcher window was active, the pads connected and pulled aside,
    // is past: what each pad holds now waits for its release. A pad there before SDL was
    // started (or by another part of the process) has no event of its own.
    void catchUp()
    {
        drain(false);
        addUserMappings();
        openNew();
        for (const auto &[id, controller] : m_pads)
            holdOver(id, controller);
    }

    void pump()
    {
        if (m_waits.inputHeldBack())
            return;
        addUserMappings();
        drain(true);
        schedule();
    }

    void schedule()
    {
        const int ms = m_pads.empty() ? LookMs : PumpMs;
        if (!m_pump.isActive() || m_pump.interval() != ms)
            m_pump.start(ms);
    }

    void drain(bool acting)
    {
        m_sdl->PumpEvents();
        SDL_Event events[64];
        int count = 0;
        while ((count = m_sdl->PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
            for (int i = 0; i < count; ++i)
                handle(events[i], acting);
        // A stick's axes each report on their own: where it is once both have, or a flick down
        // and to the right would first point right.
        for (const SDL_JoystickID id : m_sticksMoved)
            if (const auto at = m_sticks.find(id); at != m_sticks.end())
                m_keys.stick(id, at->second.x(), at->second.y());
        m_sticksMoved.clear();
    }

    void handle(const SDL_Event &event, bool acting)
    {
        switch (event.type) {
        case SDL_JOYDEVICEADDED:
            openNew();
            break;
        case SDL_JOYDEVICEREMOVED:
            close(event.jdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (acting && m_pads.contains(event.cbutton.which))
                if (const std::optional<PadControl> control = controlOf(event.cbutton.button))
                    m_keys.control(event.cbutton.which, *control, event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (acting && m_pads.contains(event.caxis.which)
                && (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
                QPointF &at = m_sticks[event.caxis.which];
                (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? at.rx() : at.ry()) = axisValue(event.caxis.value);
                m_sticksMoved.insert(event.caxis.which);
            }
            break;
        default:
            break;
        }
    }

    // Opens every controller that is not open yet. Device numbers move as devices go, so each
    // is known by its instance.
    void openNew()
    {
        for (int device = 0; device < m_sdl->NumJoysticks(); ++device) {
            const SDL_JoystickID id = m_sdl->JoystickGetDeviceInstanceID(device);
            if (id < 0 || m_pads.contains(id) || !m_sdl->IsGameController(device))
                continue;
            if (SDL_GameController *controller = m_sdl->GameControllerOpen(device)) {
                m_pads[id] = controller;
                // A device's state is read at its first update, not as it is opened; what the
                // update reports of it is already held.
                m_sdl->GameControllerUpdate();
                holdOver(id, controller);
            }
        }
    }

    void holdOver(SDL_JoystickID id, SDL_GameController *controller)
    {
        std::set<PadControl> held;
        for (const auto &[button, control] : Buttons)
            if (m_sdl->GameControllerGetButton(controller, button))
                held.insert(control);
        const QPointF at(axisValue(m_sdl->GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX)),
                         axisValue(m_sdl->GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)));
        m_sticks[id] = at;
        m_keys.heldBefore(id, held, at.x(), at.y());
    }

    void close(SDL_JoystickID id)
    {
        const auto pad = m_pads.find(id);
        if (pad == m_pads.end())
            return;
        m_sdl->GameControllerClose(pad->second);
        m_pads.erase(pad);
        m_sticks.erase(id);
        m_keys.remove(id);
    }

    StorageWaits &m_waits;
    QPointer<QWidget> m_window;
    PadKeys m_keys;
    std::unique_ptr<StorageCall<QByteArray>> m_mappingRead;
    QTimer m_pump;
    std::optional<Sdl> m_sdl;
    std::unique_ptr<StorageCall<bool>> m_busStep;
    QTimer m_starting; // looks again whether the bus step has ended
    bool m_started = false;
    bool m_failed = false;
    bool m_painted = false;
    bool m_active = false;
    std::map<SDL_JoystickID, SDL_GameController *> m_pads;
    std::map<SDL_JoystickID, QPointF> m_sticks;
    std::set<SDL_JoystickID> m_sticksMoved;
};

Gamepad::Gamepad(Program &program, QWidget *window, QAbstractButton *start, QAction *back)
    : QObject(window), m_reader(new Reader(program, window, start, back, this))
{
}

Gamepad::~Gamepad() = default;

int Gamepad::connected() const
{
    return m_reader->connected();
}

QString Gamepad::userMappingFile()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                    + QStringLiteral("/gamecontrollerdb.txt"));
}

} // namespace host
