#include "frmMain.h"

#include "Forms.h"
#include "LauncherWiring.h"
#include "frmSettings.h"

#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/Gamepad.h>
#include <host/runtime/MsgBox.h>
#include <host/controls/PictureBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>
#include <host/runtime/Trace.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/controls/Twips.h>
#include <host/listing/DirectoryReader.h>

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>

namespace ui {

using host::twipsRect;

namespace {

// The window's reader, already reading the directory the settings name: the start-up shows it
// only once the window is built, and the disk can work meanwhile.
host::DirectoryReader *readerReadingAhead(host::Program &program, const host::FileOpenedAhead &settings,
                                          QObject *parent)
{
    auto *reader = new host::DirectoryReader(program.waits(), parent);
    try {
        reader->readAhead(host::DirListBox::resolvedPath(core::storedDirectory(settings)));
    } catch (const host::RuntimeError &) {
        // No current directory to resolve it against: the start-up finds that out itself.
    }
    return reader;
}

} // namespace

frmMain::frmMain(Forms &forms) : frmMain(forms, core::openSettingsAhead(forms.program())) {}

frmMain::frmMain(Forms &forms, host::FileOpenedAhead settings)
    : host::Form(QStringLiteral("Palvane"), 6645, 4725, forms.seams().trace),
      m_reader(readerReadingAhead(forms.program(), settings, this)),
      cmdRun2(new host::CommandButton(forms.program(), QStringLiteral("Run dboy"), client())),
      Picture1(new host::PictureBox(client())),
      StatusBar1(new host::StatusBar(client(), StatusBarHeight)),
      drvDrive(new host::DriveListBox(forms.program(), client(), forms.seams().volumes)),
      dirDirectory(new host::DirListBox(forms.program(), *m_reader, client())),
      filFiles(new host::FileListBox(forms.program(), *m_reader, client())),
      cboFileType(new host::ComboBox(forms.program(), FilterBoxText, client())),
      cmdExit(new host::CommandButton(forms.program(), QStringLiteral("Exit"), client())),
      Picture2(new host::PictureBox(client())),
      cmdSettings(new host::MenuItem(forms.program(), QStringLiteral("Settings"), menuBar())),
      m_forms(forms),
      m_launcher(forms.program(), controls(), forms, std::move(settings), forms.seams().trace)
{
    setObjectName(QStringLiteral("frmMain"));
    fitToClient();
    moveClientTo(960, 1530);

    cmdRun2->setGeometry(twipsRect(5160, 0, 1335, 495));
    Picture1->setGeometry(twipsRect(120, 0, 2415, 2175));
    drvDrive->setGeometry(twipsRect(3360, 2280, 3135, 315));
    dirDirectory->setGeometry(twipsRect(120, 2640, 3135, 1665));
    filFiles->setGeometry(twipsRect(3360, 2640, 3135, 1650));
    cboFileType->setGeometry(twipsRect(120, 2280, 3135, 315));
    cmdExit->setGeometry(twipsRect(5160, 600, 1335, 495));
    Picture2->setGeometry(twipsRect(2640, 0, 2415, 2175));
    wireLauncherControls(controls(), m_launcher, trace());

    // What a screen reader calls each control; the buttons and the menu item go by their
    // captions. The pictures and the status bar describe what they show as it changes.
    Picture1->setAccessibleName(QStringLiteral("Screenshot 1"));
    Picture2->setAccessibleName(QStringLiteral("Screenshot 2"));
    StatusBar1->setAccessibleName(QStringLiteral("Status bar"));
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    drvDrive->setAccessibleName(QStringLiteral("Drive"));
    dirDirectory->setAccessibleName(QStringLiteral("Folders"));
    filFiles->setAccessibleName(QStringLiteral("ROM files"));
    cboFileType->setAccessibleName(QStringLiteral("File type"));
    cboFileType->lineEdit()->setAccessibleName(QStringLiteral("File type"));
    drvDrive->view()->setAccessibleName(QStringLiteral("Drives"));
    cboFileType->view()->setAccessibleName(QStringLiteral("File types"));

    // Focus order: the reverse of the order the controls are made in.
    setFocusOrder({Picture2, cmdExit, cboFileType, filFiles, dirDirectory, drvDrive, StatusBar1,
                   Picture1, cmdRun2});
    // The drive list keeps each drive's current directory: the one the directory list last
    // showed there.
    connect(dirDirectory, &host::DirListBox::shown, drvDrive, &host::DriveListBox::rememberDirectory);

    cmdRun2->Click.handle([this] { m_launcher.cmdRun2_Click(); });
    cmdExit->Click.handle([this] { m_launcher.cmdExit_Click(); });
    cmdSettings->Click.handle([this] { cmdSettings_Click(); });
    drvDrive->Change.handle([this] { drvDrive_Change(); });

    // A game controller: Start is "Run dboy", Back the Settings menu item.
    new host::Gamepad(forms.program(), this, cmdRun2, cmdSettings);
}

core::MainControls frmMain::controls() const
{
    return {*cboFileType, *dirDirectory, *filFiles, *Picture1, *Picture2, *StatusBar1};
}

host::Trace *frmMain::trace() const
{
    return m_forms.seams().trace;
}

void frmMain::drvDrive_Change()
{
    const host::Trace::Call call(trace(), "drvDrive_Change");
    try {
        dirDirectory->setPath(drvDrive->Drive());
    } catch (const host::RuntimeError &) {
        m_forms.program().MsgBox(QStringLiteral("Drive Error!"), host::vbExclamation,
                                 QStringLiteral("Error"));
        // Raises this handler again, nested, when the drive really changes back.
        drvDrive->setDrive(dirDirectory->Path());
    }
}

void frmMain::dirDirectory_Change()
{
    ui::dirDirectory_Change(controls(), trace());
}

void frmMain::cboFileType_Click()
{
    ui::cboFileType_Click(controls(), trace());
}

void frmMain::cmdSettings_Click()
{
    const host::Trace::Call call(trace(), "cmdSettings_Click");
    m_forms.settings().Show();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->ignore();
    m_forms.program().runEvent([this] { m_launcher.cmdExit_Click(); });
}

} // namespace ui
