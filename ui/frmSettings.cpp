/*
 * Builds the settings window, with a "Close and Save" button and two labelled text boxes placed in
 * twips. Its handlers reach the main window through Forms: loading fills the boxes from the main
 * window's record, and closing saves that record, runs the main window's start-up again, and
 * hides.
 */
#include "frmSettings.h"

#include "Forms.h"
#include "frmMain.h"

#include <host/controls/SimpleControls.h>
#include <host/controls/Twips.h>
#include <host/runtime/Program.h>
#include <host/runtime/Trace.h>

namespace ui {

using host::twipsRect;

frmSettings::frmSettings(Forms &forms)
    : host::Form(QStringLiteral("Settings"), 5655, 2295, forms.seams().trace),
      cmdClose(new host::CommandButton(forms.program(), QStringLiteral("Close and Save"), client())),
      txtScreen(new host::TextBox(client())),
      txtCommand(new host::TextBox(client())),
      Label3(new host::Label(QStringLiteral("Screen Shot Directory"), client())),
      Label1(new host::Label(QStringLiteral("Command Lines"), client())),
      m_forms(forms)
{
    cmdClose->setGeometry(twipsRect(3960, 1800, 1575, 375));
    txtScreen->setGeometry(twipsRect(120, 1320, 5415, 375));
    txtCommand->setGeometry(twipsRect(120, 480, 5415, 375));
    Label3->setGeometry(twipsRect(0, 960, 5415, 255));
    Label1->setGeometry(twipsRect(120, 120, 5295, 255));

    // The boxes go by their labels' captions; neither caption gains an access key by this.
    Label1->setBuddy(txtCommand);
    Label3->setBuddy(txtScreen);

    setObjectName(QStringLiteral("frmSettings"));
    // Tab order runs top to bottom as placed: command lines, then the screen shot directory, then
    // the button.
    setFocusOrder({txtCommand, txtScreen, cmdClose});

    cmdClose->Click.handle([this] { cmdClose_Click(); });
}

void frmSettings::Form_Load()
{
    const host::Trace::Call call(m_forms.seams().trace, "frmSettings.Form_Load");
    m_forms.mainForm().LoadRecord();
}

void frmSettings::cmdClose_Click()
{
    const host::Trace::Call call(m_forms.seams().trace, "cmdClose_Click");
    frmMain &main = m_forms.mainForm();
    main.SaveRecord();
    // Runs after the save, so the start-up works from the values just written.
    main.Form_Load();
    // Hidden rather than closed, so the Settings menu item's Show brings back this same window.
    Hide();
}

} // namespace ui
