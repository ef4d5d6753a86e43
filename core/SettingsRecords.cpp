#include "Launcher.h"
#include <host/os/Names.h>

#include <host/controls/DirListBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>
#include <host/runtime/Trace.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>

namespace core {

namespace {

// Checks every value before anything is written, so that a value too long for its record
// cannot leave the file half old and half new.
void requireFit(const QString &setting, const QString &value)
{
    const qsizetype length = host::recordTextLength(value);
    if (length < 0)
        throw host::RuntimeError(host::err::BadRecordLength,
                                 QStringLiteral("The %1 cannot be saved: it holds a character that the "
                                                "settings file cannot store.")
                                     .arg(setting));
    if (length > host::MaxRecordText)
        throw host::RuntimeError(host::err::BadRecordLength,
                                 QStringLiteral("The %1 cannot be saved: it is %2 bytes long, and the "
                                                "settings file holds at most %3 bytes for it.")
                                     .arg(setting)
                                     .arg(length)
                                     .arg(host::MaxRecordText));
}

// A path record whose text holds a NUL is damaged: no path holds one, and reading it as the
// part before the NUL would name another file. It reads as empty, as a record cut short does.
QString pathRecord(const QString &text)
{
    return text.contains(QChar(u'\0')) ? QString() : text;
}

} // namespace

host::FileOpenedAhead openSettingsAhead(host::Program &program)
{
    try {
        return program.files().openAhead(SettingsFileName);
    } catch (const host::RuntimeError &) {
        return {}; // Form_Load's Open tries again, and says why it cannot
    }
}

QString storedDirectory(const host::FileOpenedAhead &settings)
{
    return pathRecord(settings.record(4));
}

QString Launcher::whyNotSaved() const
{
    if (m_state.intFileNum.value() == 0 || !files().isOpen(m_state.intFileNum))
        return QString();
    const host::WriteRefusal refusal = files().writeRefused(m_state.intFileNum);
    switch (refusal.kind) {
    case host::WriteRefusal::InUse:
        return QStringLiteral("Another launcher is using the settings file \"%1\", so this one will not save "
                              "the settings.")
            .arg(host::isolated(refusal.file));
    case host::WriteRefusal::ReadOnly:
        return QStringLiteral("The settings file \"%1\" cannot be written (%2), so the settings cannot be saved.")
            .arg(host::isolated(refusal.file), refusal.reason);
    case host::WriteRefusal::None:
        break;
    }
    return QString();
}

void Launcher::SaveRecord()
{
    const host::Trace::Call call(m_trace, "SaveRecord");
    LauncherState &s = m_state;
    s.strSavedRom = s.strRomPath;
    s.strCommand = m_settings.txtCommand().Text();
    s.strScreenDir = m_settings.txtScreen().Text();
    s.strSavedDir = m_controls.dirDirectory.Path();
    if (!m_unshownDirectory.isEmpty())
        s.strSavedDir = m_unshownDirectory;
    if (const QString why = whyNotSaved(); !why.isEmpty())
        throw host::RuntimeError(host::err::PermissionDenied, why);
    requireFit(QStringLiteral("ROM path"), s.strSavedRom);
    requireFit(QStringLiteral("emulator options"), s.strCommand);
    requireFit(QStringLiteral("screenshot directory"), s.strScreenDir);
    requireFit(QStringLiteral("ROM directory"), s.strSavedDir);
    files().Put(s.intFileNum, 1, s.strSavedRom);
    files().Put(s.intFileNum, 2, s.strCommand);
    files().Put(s.intFileNum, 3, s.strScreenDir);
    files().Put(s.intFileNum, 4, s.strSavedDir);
    // The user may give up a save of theirs while the file is whole; the session's end, which
    // asks no one, never does.
    files().flush(s.intFileNum, m_ending ? host::GivingUp::Never : host::GivingUp::BeforeItCommits);
}

void Launcher::LoadRecord()
{
    const host::Trace::Call call(m_trace, "LoadRecord");
    LauncherState &s = m_state;
    s.strSavedRom = pathRecord(files().Get(s.intFileNum, 1));
    s.strCommand = files().Get(s.intFileNum, 2);
    s.strScreenDir = files().Get(s.intFileNum, 3);
    s.strSavedDir = pathRecord(files().Get(s.intFileNum, 4));
    s.strRomPath = s.strSavedRom;
    m_controls.StatusBar1.Panels(RomPathPanel).showText(s.strSavedRom);
    m_settings.txtCommand().setText(s.strCommand);
    m_settings.txtScreen().setText(s.strScreenDir);
    const QString shown = m_controls.dirDirectory.Path();
    // Kept while the list has not shown it, so that a save meanwhile (the session's end while
    // the read waits) keeps it too.
    m_unshownDirectory = s.strSavedDir;
    try {
        m_controls.dirDirectory.setPath(s.strSavedDir);
    } catch (const host::RuntimeError &) {
        // A stored directory that is empty or gone leaves the list where it is. A failure
        // after the list has moved belongs to the file list, and is not hidden here.
        if (m_controls.dirDirectory.Path() != shown) {
            m_unshownDirectory.clear();
            throw;
        }
        return;
    }
    m_unshownDirectory.clear();
}

} // namespace core
