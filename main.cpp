#include <ui/CommandLine.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>
#include <ui/SessionEnd.h>

#include <host/os/Session.h>
#include <host/runtime/Program.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    host::useOneHeap();
    if (const std::optional<int> status = ui::answerCommandLine(argc, argv))
        return *status;
    // From here on the session's end never kills the start-up: it is noted and answered as
    // soon as there is something to answer it. Before main, while the system loads the
    // libraries, a signal still ends the process as it ends any other.
    host::noteEndSignals();

    QApplication app(argc, argv);
    // Ended while the display was being opened: nothing is read yet, and nothing to save.
    if (host::endSignalCame())
        return 0;
    QApplication::setApplicationName(QStringLiteral("palvane"));
    // Closing a window never ends the program by itself; "Exit" does.
    QApplication::setQuitOnLastWindowClosed(false);

    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    // From the start, so that the session's end during a start-up message box or wait ends
    // the program as it does later.
    const ui::SessionEnd sessionEnd(forms);
    program.runEvent([&] { forms.mainForm(); });
    if (program.hasEnded())
        return 0;
    // Ended during the start-up: the event loop's first turn saves and ends it, and no window
    // shows for so short a time.
    if (!host::endSignalCame())
        forms.mainForm().Show();
    return app.exec();
}
