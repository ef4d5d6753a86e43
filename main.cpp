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

    QApplication app(argc, argv);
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
    forms.mainForm().Show();
    return app.exec();
}
