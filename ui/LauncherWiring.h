#pragma once

// The part of the main window that the launcher drives, apart from where each control sits: the
// values its controls are made with and the events among them. The window and the tests'
// launcher on bare controls (tests/support/LauncherFixture) both wire them here, so that the
// tests run the window's own wiring.

#include <core/Launcher.h>

#include <QString>

namespace ui {

// What the filter box shows until the start-up chooses a filter.
inline const QString FilterBoxText = QStringLiteral("Combo1");
// The status bar's height and its panels' widths, in twips.
inline constexpr int StatusBarHeight = 375;
inline constexpr int RomPathPanelWidth = 8500;
inline constexpr int DatePanelWidth = 1440;

// Adds the status bar's panels (the ROM path, then the date) and wires the events: the
// directory list's Change shows that directory in the file list, the filter box's Click sets
// the file list's pattern, and a click on a file makes it the current ROM. `trace`, when there
// is one, records the handlers as the window's own.
void wireLauncherControls(const core::MainControls &controls, core::Launcher &launcher,
                          host::Trace *trace = nullptr);

// The window's handlers of the first two events.
void dirDirectory_Change(const core::MainControls &controls, host::Trace *trace);
void cboFileType_Click(const core::MainControls &controls, host::Trace *trace);

} // namespace ui
