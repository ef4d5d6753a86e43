/*
 * Turns a click in the file list into the current ROM. filFiles_Click joins the directory and the
 * file name into strRomPath and shows it in the status panel. Subtract then takes the text after
 * the last separator as strRomName, and Pictures1 and Pictures2 load that name's "1.bmp" and
 * "2.bmp" from the screenshot directory into the two boxes. The pictures read strRomName, so
 * Subtract must run before them.
 */
#include "Launcher.h"

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/runtime/Picture.h>
#include <host/runtime/Program.h>
#include <host/controls/PictureBox.h>
#include <host/os/Names.h>
#include <host/runtime/RuntimeError.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/runtime/Text.h>
#include <host/runtime/Trace.h>

namespace core {

void Launcher::filFiles_Click()
{
    const host::Trace::Call call(m_trace, "filFiles_Click");
    LauncherState &s = m_state;
    const QString directory = m_controls.dirDirectory.Path();
    const QString fileName = m_controls.filFiles.FileName();
    // Joined as they are: at a drive root the separator stands twice, and stays so.
    s.strRomPath = directory + host::separator() + fileName;
    m_controls.StatusBar1.Panels(RomPathPanel).showText(s.strRomPath);
    Subtract();
    Pictures1();
    Pictures2();
}

void Launcher::Subtract()
{
    const host::Trace::Call call(m_trace, "Subtract");
    LauncherState &s = m_state;
    s.strScan = s.strRomPath;
    s.intStart = host::Integer(1);
    // Each pass starts one past the separator found last, and a result of 0 ends the search; for
    // example, with "/", "/roms/a.gb" finds 1 and then 6, stops with intStart 7, and gives "a.gb".
    // A path without a separator gives the whole path.
    for (;;) {
        s.intSlash = host::Integer(host::InStr(s.intStart.value(), s.strScan, host::separator()));
        if (s.intSlash.value() == 0)
            break;
        s.intStart = s.intSlash + 1;
    }
    s.strRomName = host::Mid(s.strScan, s.intStart.value());
}

void Launcher::Pictures1()
{
    const host::Trace::Call call(m_trace, "Pictures1");
    loadScreenshot(m_controls.Picture1, QStringLiteral("1.bmp"));
}

void Launcher::Pictures2()
{
    const host::Trace::Call call(m_trace, "Pictures2");
    loadScreenshot(m_controls.Picture2, QStringLiteral("2.bmp"));
}

void Launcher::loadScreenshot(host::PictureBox &box, const QString &suffix)
{
    // For a screen reader, which cannot see whether the box holds a picture, and of what.
    const QString rom = host::shownName(m_state.strRomName);
    try {
        const QString directory = m_settings.txtScreen().Text();
        box.setPicture(host::LoadPicture(m_program.waits(), directory + host::separator() + m_state.strRomName + suffix));
        // With no ROM name, the description names the suffix instead.
        box.setAccessibleDescription(QStringLiteral("Shows %1").arg(host::isolated(rom.isEmpty() ? suffix : rom)));
    } catch (const host::RuntimeError &) {
        // A missing or unreadable screenshot just leaves its box empty.
        box.setPicture(host::LoadPicture());
        box.setAccessibleDescription(rom.isEmpty()
                                         ? QStringLiteral("Empty: no ROM chosen")
                                         : QStringLiteral("Empty: no screenshot of %1").arg(host::isolated(rom)));
    }
}

} // namespace core
