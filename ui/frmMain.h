#pragma once

#include <core/Launcher.h>
#include <host/controls/Form.h>

namespace host {
class CommandButton;
class ComboBox;
class DirListBox;
class DirectoryReader;
class DriveListBox;
class FileListBox;
class MenuItem;
class PictureBox;
class StatusBar;
class Trace;
} // namespace host

namespace host {
class FileOpenedAhead;
}

namespace ui {

class Forms;

class frmMain final : public host::Form {
    Q_OBJECT

    // Comes first: the directory and file lists are handed it as they are made.
    host::DirectoryReader *const m_reader;

public:
    explicit frmMain(Forms &forms);

    // The controls, in the order the window makes them, so that a later one lies above an
    // earlier one; the window owns them.
    host::CommandButton *const cmdRun2;
    host::PictureBox *const Picture1;
    host::StatusBar *const StatusBar1;
    host::DriveListBox *const drvDrive;
    host::DirListBox *const dirDirectory;
    host::FileListBox *const filFiles;
    host::ComboBox *const cboFileType;
    host::CommandButton *const cmdExit;
    host::PictureBox *const Picture2;
    host::MenuItem *const cmdSettings;

    core::Launcher &launcher() { return m_launcher; }

    // What the settings window calls on the main window.
    void Form_Load() override { m_launcher.Form_Load(); }
    void LoadRecord() { m_launcher.LoadRecord(); }
    void SaveRecord() { m_launcher.SaveRecord(); }

    void drvDrive_Change();
    void dirDirectory_Change();
    void cboFileType_Click();
    void cmdSettings_Click();

protected:
    // The close box does what "Exit" does.
    void closeEvent(QCloseEvent *event) override;

private:
    // Takes the settings file opened ahead, for the directory it names and the start-up.
    frmMain(Forms &forms, host::FileOpenedAhead settings);
    core::MainControls controls() const;
    host::Trace *trace() const;

    Forms &m_forms;
    core::Launcher m_launcher;
};

} // namespace ui
