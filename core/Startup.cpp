#include "Launcher.h"

#include <host/controls/ComboBox.h>
#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>
#include <host/runtime/Trace.h>

#include <exception>
#include <utility>

namespace core {

Launcher::Launcher(host::Program &program, const MainControls &controls, SettingsBoxes &settings,
                   host::FileOpenedAhead settingsAhead, host::Trace *trace)
    : m_program(program), m_controls(controls), m_settings(settings), m_trace(trace),
      m_settingsAhead(std::move(settingsAhead))
{
}

host::RecordFiles &Launcher::files() const
{
    return m_program.files();
}

Launcher::~Launcher()
{
    if (m_state.intFileNum.value() != 0 && files().isOpen(m_state.intFileNum))
        files().Close(m_state.intFileNum);
}

void Launcher::Form_Load()
{
    const host::Trace::Call call(m_trace, "Form_Load");
    LauncherState &s = m_state;
    // "Close and Save" runs this again: the list keeps its two entries and the file stays
    // open once.
    if (m_controls.cboFileType.ListCount() == 0)
        for (const FileFilter &filter : FileFilters)
            m_controls.cboFileType.AddItem(filter.caption);
    if (s.intFileNum.value() == 0 || !files().isOpen(s.intFileNum)) {
        s.intFileNum = files().FreeFile();
        try {
            files().Open(SettingsFileName, s.intFileNum, std::exchange(m_settingsAhead, {}));
        } catch (const host::RuntimeError &error) {
            // The launcher still starts; the records read as empty and a save reports this
            // same error instead of losing the settings silently.
            m_program.MsgBox(error.description()
                             + QStringLiteral("\n\nThe launcher starts with empty settings, "
                                              "and they cannot be saved."),
                             host::vbExclamation, m_program.Title());
        }
        // Read-only or another launcher's: the settings are shown, and the user learns now,
        // not at Exit, that changes stay with this run.
        if (const QString why = whyNotSaved(); !why.isEmpty())
            m_program.MsgBox(why + QStringLiteral("\n\nThe saved settings are shown; changes made here "
                                                  "cannot be saved."),
                             host::vbExclamation, m_program.Title());
    }
    // The filter is set whatever the steps before it met, so that the list never lists by a
    // pattern the filter does not show; the first failure is the one reported.
    std::exception_ptr failure;
    try {
        LoadRecord();
        Subtract();
        Pictures1();
        Pictures2();
    } catch (const host::RuntimeError &) {
        failure = std::current_exception();
    }
    try {
        m_controls.cboFileType.setListIndex(host::Integer(0));
    } catch (const host::RuntimeError &) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Launcher::cmdExit_Click()
{
    const host::Trace::Call call(m_trace, "cmdExit_Click");
    try {
        SaveRecord();
    } catch (const host::RuntimeError &error) {
        const int answer = m_program.MsgBox(error.description()
                                                + QStringLiteral("\n\nExit without saving the settings?"),
                                            host::vbYesNo + host::vbQuestion + host::vbDefaultButton2,
                                            m_program.Title());
        if (answer != host::vbYes)
            return;
    }
    files().Close(m_state.intFileNum);
    const host::Trace::Call end(m_trace, "End");
    m_program.End();
}

void Launcher::endSession()
{
    const host::Trace::Call call(m_trace, "endSession");
    saveAndClose();
    const host::Trace::Call end(m_trace, "End");
    m_program.End();
}

void Launcher::saveWithoutDisplay()
{
    const host::Trace::Call call(m_trace, "saveWithoutDisplay");
    saveAndClose();
}

void Launcher::saveAndClose()
{
    m_ending = true;
    try {
        SaveRecord();
    } catch (const host::RuntimeError &error) {
        // What could not be saved stays as it was on the disk; the session waits for no box.
        qWarning("%s", qPrintable(error.description()));
    }
    if (m_state.intFileNum.value() != 0 && files().isOpen(m_state.intFileNum))
        files().Close(m_state.intFileNum);
}

} // namespace core
