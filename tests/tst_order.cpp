// The order and nesting of procedures and events at start-up, "Close and Save", a file click
// and "Exit", recorded by the trace and compared with the sequence the procedures define.

#include "support/Sandbox.h"

#include <core/Launcher.h>
#include <host/controls/FileListBox.h>
#include <host/controls/SimpleControls.h>
#include <host/runtime/Program.h>
#include <host/runtime/Trace.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QMenuBar>
#include <QTest>

using testing::settingsFile;

namespace {

// A stored directory other than the current one, so that loading it raises the directory
// list's Change.
void storeSettings(const testing::Sandbox &box)
{
    box.makeDir("roms");
    box.writeFile("roms/game.gb", "rom");
    box.writeFile(core::SettingsFileName, settingsFile({"", "-x", box.path("shots").toUtf8(),
                                               box.path("roms").toUtf8()}));
}

} // namespace

class TestOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startUp()
    {
        testing::Sandbox box;
        storeSettings(box);
        host::Trace trace;
        box.start({.trace = &trace});
        // The settings window comes to be at LoadRecord's first use of its box, and its own
        // load runs a whole LoadRecord inside; the filter is chosen last.
        QCOMPARE(trace.text(), QStringLiteral("Form_Load("
                                              "LoadRecord(frmSettings.Form_Load(LoadRecord(dirDirectory_Change))) "
                                              "Subtract Pictures1 Pictures2 cboFileType_Click)"));
        QVERIFY(!box.forms().settings().isVisible());
    }

    void closeAndSave()
    {
        testing::Sandbox box;
        storeSettings(box);
        host::Trace trace;
        ui::Forms &forms = box.start({.trace = &trace});
        QTest::mouseClick(forms.mainForm().menuBar(), Qt::LeftButton, {},
                          forms.mainForm().menuBar()->actionGeometry(forms.mainForm().cmdSettings).center());
        QVERIFY(QTest::qWaitForWindowExposed(&forms.settings()));
        trace.clear();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        // Saved, the whole start-up once more (the window exists: no nested LoadRecord; the
        // directory is the same: no Change), and only then hidden.
        QCOMPARE(trace.text(), QStringLiteral("cmdClose_Click(SaveRecord "
                                              "Form_Load(LoadRecord Subtract Pictures1 Pictures2 cboFileType_Click) "
                                              "frmSettings.Hide)"));
        QVERIFY(!forms.settings().isVisible());
    }

    void fileClickThenExit()
    {
        testing::Sandbox box;
        storeSettings(box);
        host::Trace trace;
        ui::frmMain &main = box.start({.trace = &trace}).mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        trace.clear();
        testing::clickFile(*main.filFiles, QStringLiteral("game.gb"));
        QCOMPARE(trace.text(), QStringLiteral("filFiles_Click(Subtract Pictures1 Pictures2)"));

        trace.clear();
        QTest::mouseClick(main.cmdExit, Qt::LeftButton);
        QCOMPARE(trace.text(), QStringLiteral("cmdExit_Click(SaveRecord End)"));
        QVERIFY(box.program.hasEnded());
    }

    void settingsMenuShowsTheWindow()
    {
        testing::Sandbox box;
        host::Trace trace;
        ui::frmMain &main = box.start({.trace = &trace}).mainForm();
        trace.clear();
        main.cmdSettings->trigger();
        QCOMPARE(trace.text(), QStringLiteral("cmdSettings_Click(frmSettings.Show)"));
    }
};

QTEST_MAIN(TestOrder)
#include "tst_order.moc"
