#pragma once

// The program's two windows, each with one instance created at its first use:
//   frmMain      the main window: ROM browser, screenshots, "Run dboy", "Exit"; it holds the
//                launcher core (core::Launcher) and wires the controls' events to it
//   frmSettings  the settings window, whose two boxes are the live emulator options and
//                screenshot directory
// host/ supplies the controls, the run-time services and the event delivery underneath.

#include <core/Launcher.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/Form.h>

namespace host {
class Program;
}

namespace ui {

class frmMain;
class frmSettings;

// What the windows are built on that a test replaces: where the drive list reads the volumes
// from, and a trace of the procedures and events (none in normal runs).
struct Seams {
    host::VolumeSource volumes = &host::mountedVolumes;
    host::Trace *trace = nullptr;
};

class Forms final : public core::SettingsBoxes {
public:
    // The windows run as part of `program`, which names its message boxes after them.
    explicit Forms(host::Program &program, Seams seams = {});
    ~Forms();
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    frmMain &mainForm();
    frmSettings &settings();
    bool settingsExists() const { return m_settings.exists(); }
    bool mainFormExists() const { return m_main.exists(); }
    host::Program &program() { return m_program; }
    const Seams &seams() const { return m_seams; }

    host::TextBox &txtCommand() override;
    host::TextBox &txtScreen() override;

private:
    host::Program &m_program;
    Seams m_seams;
    // Declared in this order so that the settings window goes first.
    host::DefaultInstance<frmMain> m_main;
    host::DefaultInstance<frmSettings> m_settings;
};

} // namespace ui
