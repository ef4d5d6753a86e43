// The settings window: its layout, its live boxes, "Close and Save" and its close box.

#include "support/Sandbox.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/runtime/Program.h>
#include <host/controls/SimpleControls.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QTest>

using testing::settingsFile;

// Each slot builds its own Sandbox and starts the forms through it, so no case sees another's
// settings file, windows or shown messages.
class TestSettingsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layout_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        QTest::newRow("cmdClose") << "cmdClose" << QRect(3960, 1800, 1575, 375);
        QTest::newRow("txtScreen") << "txtScreen" << QRect(120, 1320, 5415, 375);
        QTest::newRow("txtCommand") << "txtCommand" << QRect(120, 480, 5415, 375);
        QTest::newRow("Label3") << "Label3" << QRect(0, 960, 5415, 255);
        QTest::newRow("Label1") << "Label1" << QRect(120, 120, 5295, 255);
    }
    void layout()
    {
        QFETCH(QString, control);
        QFETCH(QRect, twips);
        testing::Sandbox box;
        ui::frmSettings &settings = box.start().settings();
        const QMap<QString, QWidget *> controls{{"cmdClose", settings.cmdClose},
                                                {"txtScreen", settings.txtScreen},
                                                {"txtCommand", settings.txtCommand},
                                                {"Label3", settings.Label3},
                                                {"Label1", settings.Label1}};
        // Twips become pixels at 15 to one: cmdClose's 3960, 1800, 1575, 375 gives 264, 120, 105,
        // 25, and every value in the table divides exactly.
        const QRect expected(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
        QCOMPARE(controls[control]->geometry(), expected);
        // Geometry is only comparable because each control sits in the client area, so positions
        // are measured from that area and not from the window frame.
        QCOMPARE(controls[control]->parentWidget(), settings.client());
        // The client area is 5655 by 2295 twips, 377 by 153 pixels; it is checked in every row,
        // though it does not depend on the row's control.
        QCOMPARE(settings.client()->size(), QSize(5655 / 15, 2295 / 15));
    }

    void textsCaptionsAndFocus()
    {
        testing::Sandbox box;
        ui::frmSettings &settings = box.start().settings();
        QCOMPARE(settings.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(settings.Label1->text(), QStringLiteral("Command Lines"));
        QCOMPARE(settings.Label3->text(), QStringLiteral("Screen Shot Directory"));
        QCOMPARE(settings.cmdClose->text(), QStringLiteral("Close and Save"));
        // The casts give the initializer list one element type so both labels go through the same
        // loop.
        for (QLabel *label : {static_cast<QLabel *>(settings.Label1), static_cast<QLabel *>(settings.Label3)}) {
            QVERIFY(label->alignment() & Qt::AlignHCenter);
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
        for (QLineEdit *text : {static_cast<QLineEdit *>(settings.txtCommand), static_cast<QLineEdit *>(settings.txtScreen)})
            QVERIFY(text->alignment() & Qt::AlignHCenter);
        // With neither flag set, Return in a text box presses no button;
        // enterAndEscapePressNothing relies on this.
        QVERIFY(!settings.cmdClose->isDefault() && !settings.cmdClose->autoDefault());
        QCOMPARE(testing::nextTabStop(settings.txtCommand), settings.txtScreen);
        QCOMPARE(testing::nextTabStop(settings.txtScreen), settings.cmdClose);
        // Modeless, without an owner: both windows stay usable.
        QVERIFY(settings.parentWidget() == nullptr);
        QCOMPARE(settings.windowModality(), Qt::NonModal);
    }

    void enterAndEscapePressNothing()
    {
        testing::Sandbox box;
        ui::Forms &forms = box.start();
        forms.settings().Show();
        // 200 characters pass the 126-byte limit of a record, so a save started by Return or
        // Escape would fail and show a message, which the empty list of shown messages rules out.
        forms.txtCommand().setText(QString(200, 'x')); // a save would complain
        forms.settings().txtCommand->setFocus();
        QTest::keyClick(forms.settings().txtCommand, Qt::Key_Return);
        QTest::keyClick(forms.settings().txtCommand, Qt::Key_Escape);
        QVERIFY(box.messages.shown.isEmpty());
        // Escape must not hide the window either.
        QVERIFY(forms.settings().isVisible());
    }

    void startupFillsTheHiddenWindow()
    {
        testing::Sandbox box;
        box.writeFile(core::SettingsFileName, settingsFile({"/a.gb", "-scale 3", "/shots", ""}));
        ui::Forms &forms = box.start();
        // Start-up creates the settings window hidden and fills its boxes from records 2 and 3 of
        // the file.
        QVERIFY(forms.settingsExists());
        QVERIFY(!forms.settings().isVisible());
        QCOMPARE(forms.txtCommand().Text(), QStringLiteral("-scale 3"));
        QCOMPARE(forms.txtScreen().Text(), QStringLiteral("/shots"));
    }

    void closeAndSaveRewritesAndRestarts()
    {
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        box.writeFile("roms/a.gb", "rom");
        box.writeFile("roms/b.txt", "text");
        QByteArray file = settingsFile({"/r/a.gb", "-x", "", roms.toUtf8()});
        // Record 2 starts with its length, and its text begins two bytes later; with the length
        // set to 1 and the first text byte to 'y', the box loads "y" while the file still holds
        // the stray 'x' after it.
        file[testing::recordAt(2) + 2] = 'y'; // a stored record 2 differs from what the box will hold
        file[testing::recordAt(2) + 0] = char(1);
        box.writeFile(core::SettingsFileName, file);
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QCOMPARE(forms.txtCommand().Text(), QStringLiteral("y"));
        forms.txtCommand().setText(QStringLiteral("-x"));
        // Index 1 lists b.txt as well as a.gb, so the reset to index 0 after the save shows that
        // start-up ran again.
        main.cboFileType->setListIndex(host::Integer(1));
        QCOMPARE(main.filFiles->ListCount(), 2);
        forms.settings().Show();

        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        // The whole file must match one built afresh with "-x", so the save rewrote record 2's
        // length and text, not just the box's bytes.
        QCOMPARE(box.readFile(core::SettingsFileName), settingsFile({"/r/a.gb", "-x", "", roms.toUtf8()}));
        QVERIFY(!forms.settings().isVisible());
        // The rerun start-up puts the file type back to "*.gb", leaving one of the two files
        // listed.
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(0));
        QCOMPARE(main.cboFileType->currentText(), QStringLiteral("Gameboy games (*.gb)"));
        QCOMPARE(main.filFiles->ListCount(), 1);
        QVERIFY(box.messages.shown.isEmpty());

        // Shown again, the window holds the same texts.
        main.cmdSettings->trigger();
        QVERIFY(forms.settings().isVisible());
        QCOMPARE(forms.txtCommand().Text(), QStringLiteral("-x"));
    }

    void closeAndSaveReloadsTheScreenshots()
    {
        testing::Sandbox box;
        box.makeDir("old");
        box.makeDir("new");
        // The screenshots of a ROM are its file name with 1 or 2 and ".bmp" in the screenshot
        // directory; only the new directory holds them, so Picture1 starts empty.
        testing::writeBitmap(box.path("new/a.gb1.bmp"), QSize(8, 8), Qt::red);
        testing::writeBitmap(box.path("new/a.gb2.bmp"), QSize(8, 8), Qt::blue);
        const QString rom = testing::native(QStringLiteral("/roms/a.gb"));
        box.writeFile(core::SettingsFileName, settingsFile({rom.toUtf8(), "", box.path("old").toUtf8(), ""}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QVERIFY(main.Picture1->picture().isNull());
        forms.settings().Show();
        forms.txtScreen().setText(box.path("new"));
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        // The pictures change without a new click on the ROM, so Close and Save loads them from
        // the new directory itself.
        QCOMPARE(main.Picture1->picture().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(main.Picture2->picture().pixelColor(0, 0), QColor(Qt::blue));
    }

    void closeAndSaveThatCannotSaveStops()
    {
        testing::Sandbox box;
        const QByteArray before = settingsFile({"/a.gb", "-a", "", ""});
        box.writeFile(core::SettingsFileName, before);
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        main.cboFileType->setListIndex(host::Integer(1));
        forms.settings().Show();
        // 127 bytes is one past the limit; the message must name the emulator options and the
        // length 127.
        forms.txtCommand().setText(QString(127, 'o'));
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);

        QCOMPARE(box.messages.shown.size(), 1);
        QVERIFY(box.messages.shown[0].prompt.contains(QStringLiteral("emulator options")));
        QVERIFY(box.messages.shown[0].prompt.contains(QStringLiteral("127")));
        // A failed save leaves the file byte for byte as it was and keeps the window open with the
        // typed text.
        QCOMPARE(box.readFile(core::SettingsFileName), before);
        QVERIFY(forms.settings().isVisible());
        // The file type was set to 1 before the click; still 1 means the failed save never reached
        // the start-up that would reset it to 0.
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(1)); // the start-up did not run again
        QCOMPARE(forms.txtCommand().Text(), QString(127, 'o'));
    }

    void closeBoxHidesWithoutSaving()
    {
        testing::Sandbox box;
        const QByteArray before = settingsFile({"/a.gb", "-a", "", ""});
        box.writeFile(core::SettingsFileName, before);
        ui::Forms &forms = box.start();
        ui::frmSettings *settings = &forms.settings();
        settings->Show();
        forms.txtCommand().setText(QStringLiteral("-kept"));
        // close() returns true, so the close is accepted, yet the window is only hidden: the same
        // object stays, its text is kept, nothing is written and the program goes on.
        QVERIFY(settings->close());
        QVERIFY(!settings->isVisible());
        QCOMPARE(&forms.settings(), settings); // the same window, not a new one
        QCOMPARE(forms.txtCommand().Text(), QStringLiteral("-kept"));
        QCOMPARE(box.readFile(core::SettingsFileName), before);
        QVERIFY(!box.program.hasEnded());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
