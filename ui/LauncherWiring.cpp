/*
 * Connects the main window's controls to the launcher: it adds the status bar's ROM path and date
 * panels and handles directory changes, file-type clicks and file clicks. The two event procedures
 * can also be called directly, and each names itself in the trace.
 */
#include "LauncherWiring.h"

#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/StatusBar.h>
#include <host/runtime/Trace.h>

namespace ui {

void wireLauncherControls(const core::MainControls &controls, core::Launcher &launcher,
                          host::Trace *trace)
{
    controls.StatusBar1.addTextPanel(core::RomPathPanel, RomPathPanelWidth, QStringLiteral("ROM path"));
    controls.StatusBar1.addDatePanel(DatePanelWidth);

    // The handlers copy controls but hold launcher by reference, so the launcher must outlive
    // them; the launcher learns of the move before the file list follows the new path.
    controls.dirDirectory.Change.handle([controls, trace, &launcher] {
        launcher.directoryListMoved();
        dirDirectory_Change(controls, trace);
    });
    controls.cboFileType.Click.handle([controls, trace] { cboFileType_Click(controls, trace); });
    controls.filFiles.Click.handle([&launcher] { launcher.filFiles_Click(); });
}

void dirDirectory_Change(const core::MainControls &controls, host::Trace *trace)
{
    const host::Trace::Call call(trace, "dirDirectory_Change");
    controls.filFiles.setPath(controls.dirDirectory.Path());
}

void cboFileType_Click(const core::MainControls &controls, host::Trace *trace)
{
    const host::Trace::Call call(trace, "cboFileType_Click");
    const int index = controls.cboFileType.ListIndex().value();
    // Any index outside the filter table leaves the file list's pattern as it was.
    if (index >= 0 && index < core::FileFilters.size())
        controls.filFiles.setPattern(core::FileFilters.at(index).pattern);
}

} // namespace ui
