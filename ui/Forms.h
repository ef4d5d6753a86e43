#pragma once

// The program's two windows, each with one instance created at its first use:
//   frmMain      the main window: ROM browser, screenshots, "Run dboy", "Exit"; it holds the
//                launcher core (core::Launcher) and wires the controls' events to it
//   frmSettings  the settings window, whose two boxes are the live emulator options and
//                screenshot directory
// host/ supplies the controls, the run-time services and the event delivery underneath.

#include <core/Launcher.h>
#include <host/controls/Form.h>

namespace ui {

class frmMain;
class frmSettings;

class Forms final : public core::SettingsBoxes {
public:
    Forms();
    ~Forms();
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    frmMain &mainForm();
    frmSettings &settings();
    bool settingsExists() const { return m_settings.exists(); }

    host::TextBox &txtCommand() override;
    host::TextBox &txtScreen() override;

private:
    // Declared in this order so that the settings window goes first.
    host::DefaultInstance<frmMain> m_main;
    host::DefaultInstance<frmSettings> m_settings;
};

} // namespace ui
