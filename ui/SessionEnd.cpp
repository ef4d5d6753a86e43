#include "SessionEnd.h"

#include "Forms.h"
#include "frmMain.h"

#include <host/os/Session.h>
#include <host/runtime/Program.h>

#include <QGuiApplication>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace ui {

SessionEnd::SessionEnd(Forms &forms) : m_forms(forms), m_display([this] { saveWithoutDisplay(); })
{
    host::onEndSignals(&m_context, [this] { end(); });
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &m_context, [this](QSessionManager &) { end(); });
}

void SessionEnd::end()
{
    host::Program &program = m_forms.program();
    // Before the main window is made there is nothing of the user's to save yet.
    if (!m_forms.mainFormExists())
        return program.End();
    program.runEvent([this] { m_forms.mainForm().launcher().endSession(); });
}

// On the window's thread, between two events or inside the plugin's handling of one, where the
// launcher's state is whole. The save reads the boxes' texts and writes the file; nothing of it
// asks the display, and nothing runs after it that could: the process ends here, as the
// session's end ends it.
void SessionEnd::saveWithoutDisplay()
{
    if (m_savingWithoutDisplay)
        return;
    m_savingWithoutDisplay = true;
    host::Program &program = m_forms.program();
    // No window is shown again, and a save waits for storage without painting one.
    program.waits().withoutWindows();
    if (!program.hasEnded() && m_forms.mainFormExists()) {
        try {
            m_forms.mainForm().launcher().saveWithoutDisplay();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what()); // no box can say it now
        }
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace ui
