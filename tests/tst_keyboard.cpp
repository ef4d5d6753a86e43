// What the keyboard and the mouse do to focus, the filter box and the file list, driven
// through real widgets.

#include "support/Sandbox.h"
#include "support/StandInEmulator.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using testing::settingsFile;

// Each test builds its own Sandbox of files, starts the forms from it and waits for the main
// window to be active before typing, because QTest::keyClick here is sent to
// QApplication::focusWidget(), which stays null until a window of the application is active.
class TestKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // From start-up the focus is on Picture2, and a single Tab takes it to Exit; the later tab
    // counts in theWholeJobByKeyboard start from this same place.
    void mainWindowStartsOnThePicture()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(QApplication::focusWidget(), main.Picture2);
        // Space right after start-up presses nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::qWait(200);
        QVERIFY(dboy.runs().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), main.cmdExit);
    }

    // The settings window gets the focus on the options when it first opens, and on each later
    // opening whatever had the focus when it was hidden; the main window keeps its focus across
    // Hide and Show in the same way.
    void settingsWindowStartsOnTheOptionsAndComesBackWhereItWas()
    {
        testing::Sandbox box;
        box.writeFile(core::SettingsFileName, settingsFile({"", "-fast", "", ""}));
        ui::Forms &forms = box.start();
        forms.mainForm().Show();
        QVERIFY(QTest::qWaitForWindowActive(&forms.mainForm()));
        forms.mainForm().cmdSettings->trigger();
        ui::frmSettings &settings = forms.settings();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        QCOMPARE(QApplication::focusWidget(), settings.txtCommand);
        // Typed straight after opening, the text goes into the options.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" -x"));
        QCOMPARE(settings.txtCommand->Text(), QStringLiteral("-fast -x"));

        // Hidden with the focus on the screenshot box, shown again with it there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), settings.txtScreen);
        // Hide keeps the window object, so the second trigger brings back the same frmSettings,
        // with the focus where it was left.
        settings.Hide();
        // The main window must be active again before cmdSettings is triggered, so that the
        // settings window's activation that follows is a new one.
        forms.mainForm().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&forms.mainForm()));
        forms.mainForm().cmdSettings->trigger();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        QCOMPARE(QApplication::focusWidget(), settings.txtScreen);

        // The main window too gets back what had the focus.
        settings.Hide();
        forms.mainForm().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&forms.mainForm()));
        forms.mainForm().filFiles->setFocus();
        // No wait for activation follows, so the check reads the window's own focusWidget(), which
        // is set even before the window is active, and not QApplication's.
        forms.mainForm().Hide();
        forms.mainForm().Show();
        // The window's focus goes to this control as the window becomes active.
        QCOMPARE(forms.mainForm().focusWidget(), forms.mainForm().filFiles);
    }

    // Four ways to end typing in the filter box, picked by number in the test's switch: 0 Tab, 1
    // focus moved by code, 2 Return, 3 keypad Enter.
    void typingInTheFilterNeverChooses_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("Tab") << 0;
        QTest::newRow("focus lost") << 1;
        QTest::newRow("Enter") << 2;
        QTest::newRow("keypad Enter") << 3;
    }
    void typingInTheFilterNeverChooses()
    {
        QFETCH(int, ending);
        testing::Sandbox box;
        box.writeFile("game.gb", "rom");
        box.writeFile("notes.txt", "text");
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        int clicks = 0;
        // The handler counts each call and still runs the form's own cboFileType_Click, so a count
        // of 0 shows that the typed text never counted as a choice.
        main.cboFileType->Click.handle([&] { ++clicks; main.cboFileType_Click(); });
        QLineEdit *text = main.cboFileType->lineEdit();
        main.cboFileType->setFocus();
        // With all selected, the typed text replaces the current entry instead of being added to
        // it.
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("All Files (*.*)"));
        switch (ending) {
        case 0: QTest::keyClick(text, Qt::Key_Tab); break;
        case 1: main.filFiles->setFocus(); break;
        case 2: QTest::keyClick(text, Qt::Key_Return); break;
        case 3: QTest::keyClick(text, Qt::Key_Enter, Qt::KeypadModifier); break;
        }
        // Tab and a focus change must take the focus off the box, but Return and keypad Enter
        // (endings 2 and 3) may leave it there, hence the exemption.
        QVERIFY(!main.cboFileType->hasFocus() || ending >= 2);
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(0));
        QCOMPARE(clicks, 0);
        // The pattern stays "*.gb", and a count of 1 shows that notes.txt is still filtered out,
        // even though the typed text is the wording of another entry.
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.gb"));
        QCOMPARE(main.filFiles->ListCount(), 1);
    }

    void choosingFromTheFilterList()
    {
        testing::Sandbox box;
        box.writeFile("game.gb", "rom");
        box.writeFile("notes.txt", "text");
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        int clicks = 0;
        main.cboFileType->Click.handle([&] { ++clicks; main.cboFileType_Click(); });
        main.cboFileType->setFocus();
        // The arrow keys choose, as the platform's combo box does.
        QTest::keyClick(main.cboFileType->lineEdit(), Qt::Key_Down);
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(1));
        QCOMPARE(clicks, 1);
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.*"));
        QTest::keyClick(main.cboFileType->lineEdit(), Qt::Key_Up);
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.gb"));
        QCOMPARE(clicks, 2);
        // So does the mouse in the dropped-down list.
        main.cboFileType->showPopup();
        QAbstractItemView *view = main.cboFileType->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        // The click goes to the centre of row 1 in the popup's view; QTRY waits because the popup
        // closes after the click is handled, not during it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(1, 0)).center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(1));
        QCOMPARE(clicks, 3);
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.*"));
    }

    void theFileListKeepsItsChoice()
    {
        testing::Sandbox box;
        box.writeFile("a.gb", "rom");
        box.writeFile("b.gb", "rom");
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        host::FileListBox &list = *main.filFiles;
        testing::clickFile(list, QStringLiteral("b.gb"));
        const QString chosen = box.path("b.gb");
        QCOMPARE(main.launcher().state().strRomPath, chosen);

        // Ctrl+click on the chosen file, and Ctrl+Space, leave it chosen.
        const QRect b = list.visualRect(list.model()->index(1, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, b.center());
        QCOMPARE(list.FileName(), QStringLiteral("b.gb"));
        QCOMPARE(main.launcher().state().strRomPath, chosen);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(list.FileName(), QStringLiteral("b.gb"));
        QCOMPARE(main.launcher().state().strRomPath, chosen);
        // Ctrl+click elsewhere moves the choice; a click below the entries keeps it.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list.visualRect(list.model()->index(0, 0)).center());
        QCOMPARE(list.FileName(), QStringLiteral("a.gb"));
        // A point 3 pixels above the bottom of the viewport, below both entries of this two-file
        // list, so the click lands on no item.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          QPoint(5, list.viewport()->height() - 3));
        QCOMPARE(list.FileName(), QStringLiteral("a.gb"));
        QCOMPARE(main.launcher().state().strRomPath, box.path("a.gb"));
    }

    // The same job as theWholeJobByPad, by keys: the settings give "-fast" and the screenshot
    // folder, and the drive list offers two volumes, the box's root and "USB".
    void theWholeJobByKeyboard()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        const QString usb = box.makeDir("usb");
        box.makeDir("usb/games");
        box.writeFile("usb/games/alpha.gb", "rom");
        box.writeFile("usb/games/tetris.gb", "rom");
        box.makeDir("shots");
        testing::writeBitmap(box.path("shots/tetris.gb1.bmp"), {8, 8}, Qt::green);
        testing::writeBitmap(box.path("shots/tetris.gb2.bmp"), {8, 8}, Qt::blue);
        box.writeFile(core::SettingsFileName, settingsFile({"", "-fast", testing::stored(box.path("shots")), ""}));
        const QList<host::Volume> mounted = {{testing::rootOf(box.path()), ""}, {usb, "USB"}};
        ui::frmMain &main = box.start({[&] { return mounted; }}).mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        const auto press = [](int key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        };
        const auto tabs = [&](int count, Qt::KeyboardModifiers modifiers = {}) {
            for (int i = 0; i < count; ++i)
                press(Qt::Key_Tab, modifiers);
        };

        // From the first picture past Exit, the filter, the files and the folders to the drive.
        tabs(5);
        QCOMPARE(QApplication::focusWidget(), main.drvDrive);
        // Down on the drive list moves from the first volume to "USB", and the folder list follows
        // it to usb.
        press(Qt::Key_Down);
        QCOMPARE(main.dirDirectory->Path(), usb);

        // Back to the folders: the one below the drive's root, opened with Enter.
        tabs(1, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), main.dirDirectory);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QCOMPARE(main.dirDirectory->Path(), box.path("usb/games"));

        // Back to the files: the last one becomes the ROM, with both screenshots.
        tabs(1, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), main.filFiles);
        // End moves to the last of alpha.gb and tetris.gb; choosing it alone loads tetris.gb1.bmp
        // and tetris.gb2.bmp, which are checked by the colour of their top-left pixel.
        press(Qt::Key_End);
        const QString rom = box.path("usb/games/tetris.gb");
        QCOMPARE(main.launcher().state().strRomPath, rom);
        QCOMPARE(main.Picture1->picture().pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(main.Picture2->picture().pixelColor(0, 0), QColor(Qt::blue));
        // Enter on the file chooses nothing new and starts nothing: only "Run dboy" does.
        press(Qt::Key_Return);

        // On past the folders, the drive, the status bar and the first picture to "Run dboy".
        tabs(5);
        QCOMPARE(QApplication::focusWidget(), main.cmdRun2);
        press(Qt::Key_Space);
        QTRY_COMPARE(dboy.runs(), QList<QStringList>({{rom, "-fast"}}));
        // After the one run with the ROM and "-fast", the extra wait shows that neither the
        // earlier Return nor a second press started another.
        QTest::qWait(200);
        QCOMPARE(dboy.runs().size(), 1);
    }

    void aDoubleClickOnAFileOnlyChoosesIt()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        box.writeFile("a.gb", "rom");
        box.writeFile("b.gb", "rom");
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        host::FileListBox &list = *main.filFiles;
        // Through the window, which turns press, release, press, release into a double-click as
        // the platform does.
        const auto doubleClick = [&](QPoint inList) {
            // Sent to the window at the point mapped from the viewport into the main window, so
            // the press and release go through the platform's own double-click detection.
            QTest::mouseDClick(main.windowHandle(), Qt::LeftButton, {},
                               list.viewport()->mapTo(&main, inList));
        };
        doubleClick(list.visualRect(list.model()->index(1, 0)).center());
        QCOMPARE(main.launcher().state().strRomPath, box.path("b.gb"));
        // A double-click on nothing below the entries leaves the choice as it is.
        doubleClick(QPoint(5, list.viewport()->height() - 3));
        QCOMPARE(main.launcher().state().strRomPath, box.path("b.gb"));
        QTest::qWait(200);
        QVERIFY(dboy.runs().isEmpty());
    }

    // Each tester reports to QtTest any breach of the item-model contract while the models change
    // below: two folder changes, a new pattern, a volume removed, an item added and chosen.
    void listModelsKeepTheirContract()
    {
        testing::Sandbox box;
        box.makeDir("d/sub");
        box.writeFile("d/x.gb", "rom");
        const QString usb = box.makeDir("usb");
        QList<host::Volume> mounted = {{"/", ""}, {usb, "USB"}};
        const host::VolumeSource volumes = [&] { return mounted; };
        ui::frmMain &main = box.start({volumes}).mainForm();
        QList<QAbstractItemModelTester *> testers;
        for (QAbstractItemModel *model : {main.filFiles->model(), main.dirDirectory->model(),
                                          main.drvDrive->model(), main.cboFileType->model()})
            testers.append(new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, this));
        main.dirDirectory->setPath(box.path("d"));
        main.filFiles->setPattern(QStringLiteral("*.*"));
        main.dirDirectory->setPath(box.path("d/sub"));
        // mounted is captured by reference, so removing "USB" changes what the volume source
        // returns from now on; the popup opened and closed next gives the drive model a chance to
        // change under its tester.
        mounted.removeLast();
        main.drvDrive->showPopup();
        main.drvDrive->hidePopup();
        main.cboFileType->AddItem(QStringLiteral("third"));
        main.cboFileType->setListIndex(host::Integer(2));
        // The testers are parented to the test object, which outlives this test, so they are
        // deleted here while the models they watch still exist.
        qDeleteAll(testers);
    }

    void everyHostClassKnowsItsName()
    {
        testing::Sandbox box;
        ui::frmMain &main = box.start().mainForm();
        const QList<QPair<QObject *, const char *>> objects = {
            {main.cmdRun2, "host::CommandButton"}, {main.Picture1, "host::PictureBox"},
            {main.StatusBar1, "host::StatusBar"},  {main.drvDrive, "host::DriveListBox"},
            {main.dirDirectory, "host::DirListBox"}, {main.filFiles, "host::FileListBox"},
            {main.cboFileType, "host::ComboBox"},  {main.cmdSettings, "host::MenuItem"},
            {&main, "ui::frmMain"},
        };
        // className() gives the nearest class with its own Q_OBJECT, so each name checked shows
        // that the host class declares Q_OBJECT itself and does not merely inherit it.
        for (const auto &[object, name] : objects)
            QCOMPARE(object->metaObject()->className(), name);
        QCOMPARE(main.dirDirectory->model()->metaObject()->className(), "host::DirectoryTreeModel");
        QCOMPARE(box.forms().settings().txtCommand->metaObject()->className(), "host::TextBox");
        QCOMPARE(box.forms().settings().Label1->metaObject()->className(), "host::Label");
        // Only the status bar's own panels are panels.
        QCOMPARE(main.findChildren<host::StatusPanel *>().size(), 2);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
