#include "SessionEnd.h"

#include "Forms.h"
#include "frmMain.h"

#include <host/os/Session.h>
#include <host/runtime/Program.h>
#include <host/runtime/StorageWait.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace ui {

namespace {

Forms *savedAtDisplayEnd = nullptr;
QtMessageHandler passedOn = nullptr;
bool savingAtDisplayEnd = false;     // on the window's thread only
std::atomic<bool> displayEndPosted{false};

// How long a thread that learnt of the display's end holds back the end its plugin would make,
// for the window's thread to save: far longer than a save takes, and short enough that a
// window's thread that never comes back leaves the process to end after all.
constexpr unsigned long DisplayEndSaveWait = 30;

// What Qt's display plugins write just before they end the process themselves, with status 1,
// when the connection to the display breaks: the X11 plugin as it handles the display's events
// on the window's thread (and in Xlib's handler of a broken connection), the Wayland plugin on
// the thread that reads the compositor's events, or on the window's thread. No other word of
// the plugins comes before the end.
bool saysDisplayEnded(const QString &message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"))
        || message.startsWith(QLatin1String("The Wayland connection broke"))
        || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (passedOn) {
        passedOn(type, context, message);
    } else {
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
    }
}

// On the window's thread, between two events or inside the plugin's handling of one, where the
// launcher's state is whole. The save reads the boxes' texts and writes the file; nothing of it
// asks the display, and nothing runs after it that could: the process ends here, as the
// session's end ends it.
void saveAndEnd()
{
    if (savingAtDisplayEnd || !savedAtDisplayEnd)
        return;
    savingAtDisplayEnd = true;
    // No window is shown again, and a save waits for storage without painting one.
    host::waitWithoutWindows();
    if (!savedAtDisplayEnd->program().hasEnded() && savedAtDisplayEnd->mainFormExists()) {
        try {
            savedAtDisplayEnd->mainForm().launcher().saveWithoutDisplay();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what()); // no box can say it now
        }
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

void noteMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    passOn(type, context, message);
    if (!savedAtDisplayEnd || !saysDisplayEnded(message) || !qApp)
        return;
    if (QThread::currentThread() == qApp->thread()) {
        saveAndEnd();
        return;
    }
    // The plugin's thread would end the process as soon as this returns: the window's thread
    // is asked to save and end it, and this one waits.
    if (!displayEndPosted.exchange(true))
        QMetaObject::invokeMethod(qApp, &saveAndEnd, Qt::QueuedConnection);
    QThread::sleep(DisplayEndSaveWait);
}

} // namespace

void saveAtSessionEnd(Forms &forms)
{
    QGuiApplication *app = qGuiApp;
    // Before the main window is made there is nothing of the user's to save yet.
    const auto end = [&forms] {
        host::Program &program = forms.program();
        if (!forms.mainFormExists())
            return program.End();
        program.runEvent([&] { forms.mainForm().launcher().endSession(); });
    };
    host::onEndSignals(app, end);
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [end](QSessionManager &) { end(); });
    static const QtMessageHandler previous = qInstallMessageHandler(noteMessage);
    passedOn = previous;
    savedAtDisplayEnd = &forms;
}

void forgetAtSessionEnd(const Forms &forms)
{
    if (savedAtDisplayEnd == &forms)
        savedAtDisplayEnd = nullptr;
}

} // namespace ui
