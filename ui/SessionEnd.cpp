#include "SessionEnd.h"

#include "Forms.h"
#include "frmMain.h"

#include <host/os/Session.h>
#include <host/runtime/Program.h>

#include <QGuiApplication>
#include <QSessionManager>

namespace ui {

void saveAtSessionEnd(Forms &forms)
{
    QGuiApplication *app = qGuiApp;
    const auto end = [&forms] {
        host::Program &program = forms.program();
        program.runEvent([&] { forms.mainForm().launcher().endSession(); });
    };
    host::onEndSignals(app, end);
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [end](QSessionManager &) { end(); });
}

} // namespace ui
