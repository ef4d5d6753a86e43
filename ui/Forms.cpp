/*
 * Creates each window at its first use through factories that hand this Forms to the window, and
 * answers the launcher core's two settings boxes from the settings window.
 */
#include "Forms.h"

#include "frmMain.h"
#include "frmSettings.h"

#include <host/controls/ProgramStyle.h>
#include <host/runtime/Program.h>

namespace ui {

Forms::Forms(host::Program &program, Seams seams)
    : m_program(program), m_seams(std::move(seams)),
      m_main([this] { return std::make_unique<frmMain>(*this); }),
      m_settings([this] { return std::make_unique<frmSettings>(*this); })
{
    m_program.setTitle(QStringLiteral("Palvane"));
    host::useProgramStyle();
}

Forms::~Forms() = default;

frmMain &Forms::mainForm()
{
    return m_main();
}

frmSettings &Forms::settings()
{
    return m_settings();
}

// Reaching a box creates the settings window if it does not exist yet.
host::TextBox &Forms::txtCommand()
{
    return *settings().txtCommand;
}

host::TextBox &Forms::txtScreen()
{
    return *settings().txtScreen;
}

} // namespace ui
