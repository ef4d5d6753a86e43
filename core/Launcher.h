#pragma once

// The launcher core: the state that the main window holds for the whole run, and the
// procedures that start and end a run, keep the four settings in the settings file, turn a
// chosen file into the current ROM with its two screenshots, and start the emulator on it.
// It reaches the platform only through host/, and the two windows only through the controls
// and the settings boxes handed to it.

#include <host/runtime/Integer.h>
#include <host/runtime/RecordFile.h>

#include <QList>
#include <QString>

namespace host {
class ComboBox;
class DirListBox;
class FileListBox;
class PictureBox;
class Program;
class StatusBar;
class TextBox;
class Trace;
} // namespace host

namespace core {

// The settings file, found through the current directory when it is opened.
inline const QString SettingsFileName = QStringLiteral("Gameboy.INI");

// The settings file in the current directory, opened ahead of the start-up that opens it, so
// that the disk works while the window is built.
host::FileOpenedAhead openSettingsAhead(host::Program &program);
// The directory that settings file names, as LoadRecord reads it; empty when it names none.
QString storedDirectory(const host::FileOpenedAhead &settings);

// The filters of the file list, in the order of the filter box's entries: what the box shows
// and the pattern that choosing it sets.
struct FileFilter {
    QString caption;
    QString pattern;
};
inline const QList<FileFilter> FileFilters = {
    {QStringLiteral("Gameboy games (*.gb)"), QStringLiteral("*.gb")},
    {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")},
};

// The key of the status bar's panel that shows the current ROM path.
inline const QString RomPathPanel = QStringLiteral("text");

// The controls of the main window that the procedures read and write.
struct MainControls {
    host::ComboBox &cboFileType;
    host::DirListBox &dirDirectory;
    host::FileListBox &filFiles;
    host::PictureBox &Picture1;
    host::PictureBox &Picture2;
    host::StatusBar &StatusBar1;
};

// The settings window's boxes, the live store of the emulator options and the screenshot
// directory. They are reached through the window's one instance, so using one may create the
// window, and with it run a nested LoadRecord.
class SettingsBoxes {
public:
    virtual host::TextBox &txtCommand() = 0;
    virtual host::TextBox &txtScreen() = 0;

protected:
    ~SettingsBoxes() = default;
};

struct LauncherState {
    QString strSavedRom;  // record 1's buffer
    host::Integer intFileNum;
    QString strRomPath;   // the current ROM path
    QString strCommand;   // record 2's buffer
    QString strScreenDir; // record 3's buffer
    QString strRomName;   // what follows the last separator of strRomPath
    QString strScan;      // Subtract's working copy of strRomPath
    host::Integer intStart;
    host::Integer intSlash;
    QString strSavedDir;  // record 4's buffer
};

class Launcher {
public:
    // `settingsAhead` is the settings file opened ahead (see openSettingsAhead), for Form_Load to
    // open; `trace`, when there is one, records each procedure as it runs.
    Launcher(host::Program &program, const MainControls &controls, SettingsBoxes &settings,
             host::FileOpenedAhead settingsAhead = {}, host::Trace *trace = nullptr);
    ~Launcher();
    Launcher(const Launcher &) = delete;
    Launcher &operator=(const Launcher &) = delete;

    // Start-up and shutdown.
    void Form_Load();
    void cmdExit_Click();
    // The desktop session ends: saves as Exit does, with no one left to ask, and ends.
    void endSession();
    // The display is gone: saves as endSession does and closes the settings file, touching no
    // window, as no window can be reached any more. Ending the process is the caller's.
    void saveWithoutDisplay();

    // The settings file.
    void SaveRecord();
    void LoadRecord();

    // The directory list has moved, by the user or a procedure: a stored directory that start-up
    // could not show is the user's no longer.
    void directoryListMoved() { m_unshownDirectory.clear(); }

    // ROM selection.
    void filFiles_Click();
    void Subtract();
    void Pictures1();
    void Pictures2();

    // The emulator.
    void cmdRun2_Click();

    // Procedures alone write the state; the window and tests read it, and tests may set
    // what a procedure starts from.
    const LauncherState &state() const { return m_state; }
    LauncherState &state() { return m_state; }

private:
    // Why this run cannot save the settings at all, or an empty text when it can.
    QString whyNotSaved() const;
    // The save of the session's end: a failure is reported on the standard error, not asked.
    void saveAndClose();
    void loadScreenshot(host::PictureBox &box, const QString &suffix);
    host::RecordFiles &files() const;

    host::Program &m_program;
    MainControls m_controls;
    SettingsBoxes &m_settings;
    host::Trace *m_trace;
    host::FileOpenedAhead m_settingsAhead; // until Form_Load opens the file
    LauncherState m_state;
    // A stored directory that start-up could not show (gone, unreadable, its drive absent, the
    // read given up). Until the list moves, to whatever folder, a save keeps it: one slow
    // morning of a share must not forget it.
    QString m_unshownDirectory;
    bool m_ending = false; // the session's end is saving: no one is there to give the save up
};

} // namespace core
