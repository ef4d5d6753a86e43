// The launcher on a real display server, in a process of its own: an Xvfb X server or a
// headless Weston compositor started for the test. It works there as a native client, and when
// the server goes away under it, it saves as the session's end does and ends with status 0.
// Skipped, with the reason, where the server or Qt's plugin for it is missing.

#include "support/Sandbox.h"
#include "support/Saves.h"
#include "support/ShareCase.h"

#include <core/Launcher.h>
#include <host/runtime/DisplayEnd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using testing::boxesIn;
using testing::busyFile;
using testing::LauncherProcess;
using testing::leftovers;
using testing::overlaid;

namespace {

enum class Server { X11, Wayland };

bool waitForPath(const QString &path, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(path)) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A display server of the test's own, and the environment that leads a client to it.
class DisplayServer {
public:
    // Empty when it runs, else why it cannot.
    QString start(Server server)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("DISPLAY"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
        if (!m_runtime.isValid() || !QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QStringLiteral("no folder of the test's own for the server");
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // Under AddressSanitizer, the libraries that speak to a real display are not the
        // launcher's: xkbcommon's X11 keymap reader copies strings that strict checks take for
        // overflows, and Wayland's client library leaves its proxies to the process's end.
        if (m_environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
            m_environment.insert(QStringLiteral("ASAN_OPTIONS"),
                                 m_environment.value(QStringLiteral("ASAN_OPTIONS"))
                                     .replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0")));
            const QString suppressions = m_runtime.path() + QStringLiteral("/leaks.supp");
            QFile file(suppressions);
            if (!file.open(QIODevice::WriteOnly) || file.write("leak:libwayland-client.so\n") < 0)
                return QStringLiteral("cannot write the leak suppressions");
            m_environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
        }
        if (server == Server::X11) {
            if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
                return QStringLiteral("Xvfb is not installed");
            // The server picks a display number no other holds and writes it to descriptor 3,
            // here a file; the shell's exec leaves the server as the process started.
            const QString numberFile = m_runtime.path() + QStringLiteral("/display");
            m_process.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                   QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -screen 0 "
                                                                  "1024x768x24 3>\"$1\""),
                                                   QStringLiteral("sh"), numberFile});
            QElapsedTimer clock;
            clock.start();
            QByteArray number;
            while (!number.endsWith('\n') && clock.elapsed() < 20000) {
                QThread::msleep(20);
                QFile file(numberFile);
                if (file.open(QIODevice::ReadOnly))
                    number = file.readAll();
            }
            if (!number.endsWith('\n'))
                return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
            m_environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            return QString();
        }
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
            return QStringLiteral("Weston is not installed (Debian's weston package)");
        if (!QFileInfo::exists(platforms + QStringLiteral("libqwayland-generic.so")))
            return QStringLiteral("Qt's Wayland plugin is not installed (Debian's qt6-wayland package)");
        const QString socket = QStringLiteral("palvane-test-%1").arg(::getpid());
        m_process.setProcessEnvironment(m_environment);
        m_process.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                                   QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0")});
        if (!waitForPath(m_runtime.path() + QLatin1Char('/') + socket, 20000))
            return QStringLiteral("Weston did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
        m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        return QString();
    }

    // Under the sanitizers, a launcher on a real display that ends by returning from main is
    // told of what Qt's accessibility bus connection keeps to the end (libdbus): what is tested
    // here is how it ends, and the leaks of the launcher's own code are tst_faults' to find.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = m_environment;
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        return environment;
    }

    void end(int signal)
    {
        ::kill(pid_t(m_process.processId()), signal);
        m_process.waitForFinished(20000);
    }

    ~DisplayServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(20000);
        }
    }

private:
    QProcess m_process;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
};

// A launcher on `server` that moved to the folder "roms" and chose its ROM "b.gb" with the
// mouse, the emulator options changed: what it saves is `expected`.
struct Chosen {
    QString roms;
    QByteArray stored;
    QList<QByteArray> expected;
};

Chosen chooseRom(testing::Sandbox &box, LauncherProcess &launcher)
{
    Chosen chosen;
    chosen.roms = box.makeDir(QStringLiteral("roms"));
    box.writeFile(QStringLiteral("roms/a.gb"), "a");
    box.writeFile(QStringLiteral("roms/b.gb"), "b");
    chosen.expected = {(chosen.roms + QStringLiteral("/b.gb")).toUtf8(), "-display", "/s", chosen.roms.toUtf8()};
    if (boxesIn(launcher.until(QStringLiteral("started"))) != QStringList())
        qWarning("the launcher showed a box at start-up");
    launcher.run(QStringLiteral("show"));
    launcher.run(QStringLiteral("options -display"));
    launcher.run(QStringLiteral("path ") + chosen.roms);
    launcher.run(QStringLiteral("choose b.gb"));
    return chosen;
}

// What of its start-up the process `pid` has reached: whether it has a handler of its own for
// `signal`, and how many threads it runs.
bool catchesSignal(pid_t pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// The state of a process's first thread as the kernel shows it ('S' sleeping, 'Z' ended and
// not yet reaped), or 0 once it is gone.
char threadState(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    const QByteArray stat = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qsizetype end = stat.lastIndexOf(") ");
    return end < 0 || end + 2 >= stat.size() ? 0 : stat.at(end + 2);
}

// The number of the system call a process's first thread is in, or -1 when it runs or is gone.
// Used only where the test knows the system call numbers (x86_64), hence maybe unused.
[[maybe_unused]] long systemCall(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool isNumber = false;
    const long number = file.readAll().split(' ').value(0).trimmed().toLong(&isNumber);
    return isNumber ? number : -1;
}

qsizetype threadCount(pid_t pid)
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

enum class Moment { SignalsTaken, DisplayOpening };

} // namespace

Q_DECLARE_METATYPE(Server)
Q_DECLARE_METATYPE(Moment)

class TestDisplayEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The launcher knows the display's end by the words Qt's display plugins write before they
    // end the process: each of them must still be in the Qt this runs on. The libraries hold
    // them as they are written.
    void qtStillSaysTheDisplayEnded()
    {
        const QDir libraries(QLibraryInfo::path(QLibraryInfo::LibrariesPath));
        const auto library = [&](const char *name) {
            QFile file(libraries.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray x11 = library("libQt6XcbQpa.so.6");
        const QByteArray wayland = library("libQt6WaylandClient.so.6");
        if (x11.isEmpty() && wayland.isEmpty())
            QSKIP("neither the X11 nor the Wayland plugin's library is installed");
        const QString release = QStringLiteral("%1.%2").arg(QT_VERSION_MAJOR).arg(QT_VERSION_MINOR);
        for (const QString &words : host::DisplayEndMessages) {
            // Each plugin's words are in its own library, where that is installed.
            const QByteArray &plugin = words.contains(QLatin1String("X11")) ? x11 : wayland;
            if (plugin.isEmpty())
                continue;
            QVERIFY2(plugin.contains(words.toUtf8()),
                     qPrintable(QStringLiteral("Qt %1 no longer writes \"%2\" when the display goes; the words "
                                               "host/runtime/DisplayEnd.h matches are Qt %3's")
                                    .arg(release, words, QLatin1String(host::DisplayEndQtRelease))));
        }
    }

    // The server goes away, crashing or ended, while the launcher waits for events: the ROM it
    // chose, its options and its folder are saved as a SIGTERM saves them, and it ends with
    // status 0. So it does when the line Qt writes of the broken connection goes to a pipe
    // that no one reads any more.
    void displayEndSaves_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("readerGone"); // of standard error
        QTest::newRow("X server killed") << Server::X11 << SIGKILL << false;
        QTest::newRow("X server ended") << Server::X11 << SIGTERM << false;
        QTest::newRow("Wayland compositor killed") << Server::Wayland << SIGKILL << false;
        QTest::newRow("Wayland compositor ended") << Server::Wayland << SIGTERM << false;
        QTest::newRow("X server killed, no reader") << Server::X11 << SIGKILL << true;
        QTest::newRow("Wayland compositor killed, no reader") << Server::Wayland << SIGKILL << true;
    }
    void displayEndSaves()
    {
        QFETCH(Server, server);
        QFETCH(int, signal);
        QFETCH(bool, readerGone);
        DisplayServer display;
        if (const QString why = display.start(server); !why.isEmpty())
            QSKIP(qPrintable(why));
        testing::Sandbox box;
        const QByteArray stored = busyFile({"/r.gb", "-stored", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        LauncherProcess launcher(box.path(), {}, display.environment());
        const Chosen chosen = chooseRom(box, launcher);
        QVERIFY(launcher.run(QStringLiteral("values"))
                    .contains(QStringLiteral("values %1/b.gb|-display|/s|%1").arg(chosen.roms)));
        QCOMPARE(box.readFile(core::SettingsFileName), stored); // nothing saved yet
        if (readerGone)
            QVERIFY(launcher.run(QStringLiteral("no-stderr")).contains(QStringLiteral("lost")));
        launcher.send(QStringLiteral("serve"));
        QCOMPARE(launcher.until(QStringLiteral("serving")).last(), QStringLiteral("serving"));
        display.end(signal);
        // It ends inside Qt's own handling of the broken connection: no "ended" is written.
        const QStringList ending = launcher.until(QStringLiteral("ended"), 30000);
        QCOMPARE(boxesIn(ending), QStringList());
        QCOMPARE(launcher.finish(), QString());
        QCOMPARE(box.readFile(core::SettingsFileName), overlaid(stored, chosen.expected));
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    // The home folder on the share that holds the settings file, as a network home folder is:
    // when every call of the share stalls, the save waits with the windows answering, and
    // nothing of its wait's window (the busy cursor, from the cursor themes in the home folder)
    // reads the home folder on the window's thread.
    void waitReadsNothingOfTheHomeFolder()
    {
        DisplayServer display;
        if (const QString why = display.start(Server::X11); !why.isEmpty())
            QSKIP(qPrintable(why));
        testing::ShareCase share(120);
        if (!share.whyNotMounted().isEmpty())
            QSKIP(qPrintable(share.whyNotMounted()));
        testing::StallFs &fs = share.fs;
        const QByteArray old =
            share.writeSettings(QStringLiteral("start"), {"/old.gb", "-old", "", testing::stored(share.box.path())});
        share.writeFile(QStringLiteral("home/.profile"));
        QProcessEnvironment environment = display.environment();
        environment.insert(QStringLiteral("HOME"), fs.mounted(QStringLiteral("home")));
        // The cursor themes are looked for in the home folder first.
        environment.remove(QStringLiteral("XCURSOR_PATH"));
        environment.remove(QStringLiteral("XCURSOR_THEME"));
        LauncherProcess launcher(fs.mounted(QStringLiteral("start")), {}, environment);
        QCOMPARE(launcher.until(QStringLiteral("started")).last(), QStringLiteral("started"));
        launcher.run(QStringLiteral("show"));
        launcher.run(QStringLiteral("options -new"));
        fs.takeCalls();
        fs.setRule("stall * 1");
        launcher.send(QStringLiteral("exit"));
        // Past the moment the wait's window shows, with room for a slow machine.
        QTest::qWait(2000);
        const pid_t pid = pid_t(launcher.processId());
        const QStringList calls = fs.takeCalls();
        QVERIFY2(!calls.isEmpty(), "the save never reached the share");
        QCOMPARE(calls.filter(QStringLiteral(" /home")), QStringList());
#if defined(__x86_64__) && !defined(PALVANE_UNDER_EMULATOR)
        // The window's thread waits for events (poll or ppoll), never inside the share.
        QTRY_VERIFY2(QList<long>({7, 271}).contains(systemCall(pid)),
                     qPrintable(QStringLiteral("the window's thread is in system call %1").arg(systemCall(pid))));
#else
        Q_UNUSED(pid);
#endif
        fs.setRule("");
        QCOMPARE(launcher.until(QStringLiteral("ended")).last(), QStringLiteral("ended"));
        QCOMPARE(launcher.finish(), QString());
        QFile settings(fs.backing(QStringLiteral("start/") + core::SettingsFileName));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll() != old);
    }

    // The X server goes away while the settings file is on a share that holds the save: the
    // window's thread sleeps in the save, where it reads no signal, and the first SIGTERM still
    // ends the process at once, with status 1 and the file as it was.
    void signalEndsASaveHeldAfterTheDisplayEnd()
    {
        DisplayServer display;
        if (const QString why = display.start(Server::X11); !why.isEmpty())
            QSKIP(qPrintable(why));
        testing::ShareCase share(120);
        if (!share.whyNotMounted().isEmpty())
            QSKIP(qPrintable(share.whyNotMounted()));
        testing::StallFs &fs = share.fs;
        const QByteArray old =
            share.writeSettings(QStringLiteral("start"), {"/old.gb", "-old", "", testing::stored(share.box.path())});
        LauncherProcess launcher(fs.mounted(QStringLiteral("start")), {}, display.environment());
        QCOMPARE(launcher.until(QStringLiteral("started")).last(), QStringLiteral("started"));
        launcher.run(QStringLiteral("options -new"));
        launcher.send(QStringLiteral("serve"));
        QCOMPARE(launcher.until(QStringLiteral("serving")).last(), QStringLiteral("serving"));
        fs.setRule("stall write 1");
        display.end(SIGKILL);
        QStringList calls;
        QTRY_VERIFY_WITH_TIMEOUT((calls += fs.takeCalls(), testing::StallFs::count(calls, QStringLiteral("write")) > 0), 30000);
        const pid_t pid = pid_t(launcher.processId());
        QCOMPARE_NE(threadState(pid), 0);
        ::kill(pid, SIGTERM);
        // No further signal comes: the process has ended but for the thread the share holds.
        QTRY_VERIFY_WITH_TIMEOUT(threadState(pid) == 'Z' || threadState(pid) == 0, 5000);
        fs.setRule("");
        QCOMPARE(launcher.finish(), QStringLiteral("status 1"));
        QFile settings(fs.backing(QStringLiteral("start/") + core::SettingsFileName));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), old);
    }

    // The session's end in the first moments of the real program, from when it takes the
    // signals (the first thing it does) and while it opens the display, on through the reading
    // of its settings: it ends with status 0 and the settings file as it was, never by the
    // signal.
    void sessionEndDuringTheStartUp_data()
    {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("as it takes the signals") << Moment::SignalsTaken << 0;
        // The X11 plugin's first thread reads the display's events.
        QTest::newRow("as the display opens") << Moment::DisplayOpening << 0;
        for (const int ms : {10, 25, 50, 100, 250})
            QTest::addRow("%d ms later", ms) << Moment::SignalsTaken << ms;
    }
    void sessionEndDuringTheStartUp()
    {
        QFETCH(Moment, moment);
        QFETCH(int, afterMs);
        DisplayServer display;
        if (const QString why = display.start(Server::X11); !why.isEmpty())
            QSKIP(qPrintable(why));
        testing::Sandbox box;
        const QByteArray stored = busyFile({"/r.gb", "-stored", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        QProcess launcher;
        launcher.setProcessEnvironment(display.environment());
        launcher.setWorkingDirectory(box.path());
        launcher.setProcessChannelMode(QProcess::ForwardedChannels);
        launcher.start(QStringLiteral(PALVANE_EXECUTABLE), {});
        QVERIFY2(launcher.waitForStarted(30000), qPrintable(launcher.errorString()));
        const auto cleanup = qScopeGuard([&] {
            launcher.kill();
            launcher.waitForFinished(30000);
        });
        const pid_t pid = pid_t(launcher.processId());
#ifdef PALVANE_UNDER_EMULATOR
        // qemu-user starts threads of its own before the launcher's code runs at all.
        if (moment != Moment::SignalsTaken)
            QSKIP("under qemu-user a second thread does not tell that the display is opening");
#endif
        const auto reached = [&] {
            return moment == Moment::SignalsTaken ? catchesSignal(pid, SIGTERM) : threadCount(pid) > 1;
        };
        QElapsedTimer clock;
        clock.start();
        while (!reached() && clock.elapsed() < 30000 && launcher.state() == QProcess::Running) {
        }
        QVERIFY2(reached(), "the launcher never got there");
        QThread::msleep(afterMs);
        ::kill(pid, SIGTERM);
        QVERIFY2(launcher.waitForFinished(30000), "the launcher did not end");
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launcher.exitCode(), 0);
        QCOMPARE(box.readFile(core::SettingsFileName), stored);
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    // A Wayland session: the launcher is the compositor's own client, a click chooses, and
    // Exit saves.
    void waylandClientChoosesAndExits()
    {
        DisplayServer display;
        if (const QString why = display.start(Server::Wayland); !why.isEmpty())
            QSKIP(qPrintable(why));
        testing::Sandbox box;
        const QByteArray stored = busyFile({"/r.gb", "-stored", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        LauncherProcess launcher(box.path(), {}, display.environment());
        const Chosen chosen = chooseRom(box, launcher);
        QVERIFY(launcher.run(QStringLiteral("platform")).contains(QStringLiteral("platform wayland")));
        QVERIFY(launcher.run(QStringLiteral("exit")).contains(QStringLiteral("ended")));
        QCOMPARE(launcher.finish(), QString());
        QCOMPARE(box.readFile(core::SettingsFileName), overlaid(stored, chosen.expected));
    }
};

QTEST_MAIN(TestDisplayEnd)
#include "tst_display_end.moc"
