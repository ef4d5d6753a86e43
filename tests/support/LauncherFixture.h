#pragma once

// A launcher on bare controls in one plain window, without the program's two windows: enough
// for the procedures that read and write the controls, the settings boxes and the settings
// file. Its controls are made and wired by the main window's own code (ui/LauncherWiring.h).

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/listing/DirectoryReader.h>

#include <QWidget>

namespace testing {

class LauncherFixture final : public core::SettingsBoxes {
public:
    explicit LauncherFixture(host::Program &program);

    host::TextBox &txtCommand() override { return command; }
    host::TextBox &txtScreen() override { return screen; }

    // Selects `name` in the file list, as a click does before the launcher hears of it.
    void selectFile(const QString &name);

    QWidget window;
    host::DirectoryReader reader;
    host::ComboBox combo;
    host::DirListBox dir;
    host::FileListBox files;
    host::PictureBox picture1;
    host::PictureBox picture2;
    host::StatusBar status;
    host::TextBox command;
    host::TextBox screen;
    core::Launcher launcher;
};

} // namespace testing
