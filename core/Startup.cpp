#include "Launcher.h"

#include <host/controls/ComboBox.h>
#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>

namespace core {

Launcher::Launcher(const MainControls &controls, SettingsBoxes &settings)
    : m_controls(controls), m_settings(settings)
{
}

Launcher::~Launcher()
{
    if (m_state.intFileNum.value() != 0 && host::IsOpen(m_state.intFileNum))
        host::Close(m_state.intFileNum);
}

void Launcher::Form_Load()
{
    LauncherState &s = m_state;
    // "Close and Save" runs this again: the list keeps its two entries and the file stays
    // open once.
    if (m_controls.cboFileType.ListCount() == 0) {
        m_controls.cboFileType.AddItem(QStringLiteral("Gameboy games (*.gb)"));
        m_controls.cboFileType.AddItem(QStringLiteral("All Files (*.*)"));
    }
    if (s.intFileNum.value() == 0 || !host::IsOpen(s.intFileNum)) {
        s.intFileNum = host::FreeFile();
        try {
            host::Open(SettingsFileName, s.intFileNum);
        } catch (const host::RuntimeError &error) {
            // The launcher still starts; the records read as empty and a save reports this
            // same error instead of losing the settings silently.
            host::MsgBox(error.description()
                             + QStringLiteral("\n\nThe launcher starts with empty settings, "
                                              "and they cannot be saved."),
                         host::vbExclamation, host::ProgramTitle());
        }
    }
    LoadRecord();
    Subtract();
    Pictures1();
    Pictures2();
    m_controls.cboFileType.setListIndex(host::Integer(0));
}

void Launcher::cmdExit_Click()
{
    try {
        SaveRecord();
    } catch (const host::RuntimeError &error) {
        const int answer = host::MsgBox(error.description()
                                            + QStringLiteral("\n\nExit without saving the settings?"),
                                        host::vbYesNo + host::vbQuestion, host::ProgramTitle());
        if (answer != host::vbYes)
            return;
    }
    host::Close(m_state.intFileNum);
    host::End();
}

} // namespace core
