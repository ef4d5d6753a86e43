// The main window: layout, the drive-directory-file chain, the filter, the status bar and
// the recovery from a drive that cannot be read.

#include "support/Sandbox.h"
#include "support/Saves.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/runtime/MsgBox.h>
#include <host/controls/PictureBox.h>
#include <host/runtime/Program.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/controls/Twips.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QTest>

using testing::settingsFile;

namespace {

// Maps each control's object name to its widget, so the layout rows can name both a control and
// the control Tab should reach next, and the overlap check can report the other control by name.
QMap<QString, QWidget *> controlsOf(ui::frmMain &main)
{
    return {{"cmdRun2", main.cmdRun2},       {"Picture1", main.Picture1},
            {"StatusBar1", main.StatusBar1}, {"drvDrive", main.drvDrive},
            {"dirDirectory", main.dirDirectory}, {"filFiles", main.filFiles},
            {"cboFileType", main.cboFileType}, {"cmdExit", main.cmdExit},
            {"Picture2", main.Picture2}};
}

// The state that a drive, directory or filter change must leave alone. The defaulted == compares
// all four members, so the two images must match pixel for pixel.
struct Snapshot {
    QString romPath;
    QString status;
    QImage first;
    QImage second;
    bool operator==(const Snapshot &) const = default;
};

// Reads the stored ROM path from the launcher's state, the text of the status bar's RomPathPanel
// and the images both picture boxes hold.
Snapshot snapshot(ui::frmMain &main)
{
    return {main.launcher().state().strRomPath, main.StatusBar1->Panels(core::RomPathPanel).text(),
            main.Picture1->picture(), main.Picture2->picture()};
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives one control's rectangle in twips and its successor in the Tab order. Followed
    // from cmdRun2, the nine successors run Picture2, cmdExit, cboFileType, filFiles,
    // dirDirectory, drvDrive, StatusBar1, Picture1 and back to cmdRun2, so the chain is one closed
    // cycle.
    void layout_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("next"); // where Tab goes from here
        QTest::newRow("cmdRun2") << "cmdRun2" << QRect(5160, 0, 1335, 495) << "Picture2";
        QTest::newRow("Picture1") << "Picture1" << QRect(120, 0, 2415, 2175) << "cmdRun2";
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 4350, 6645, 375) << "Picture1";
        QTest::newRow("drvDrive") << "drvDrive" << QRect(3360, 2280, 3135, 315) << "StatusBar1";
        QTest::newRow("dirDirectory") << "dirDirectory" << QRect(120, 2640, 3135, 1665) << "drvDrive";
        QTest::newRow("filFiles") << "filFiles" << QRect(3360, 2640, 3135, 1650) << "dirDirectory";
        QTest::newRow("cboFileType") << "cboFileType" << QRect(120, 2280, 3135, 315) << "filFiles";
        QTest::newRow("cmdExit") << "cmdExit" << QRect(5160, 600, 1335, 495) << "cboFileType";
        QTest::newRow("Picture2") << "Picture2" << QRect(2640, 0, 2415, 2175) << "cmdExit";
    }
    void layout()
    {
        QFETCH(QString, control);
        QFETCH(QRect, twips);
        QFETCH(QString, next);
        testing::Sandbox box;
        ui::frmMain &main = box.start().mainForm();
        const QMap<QString, QWidget *> controls = controlsOf(main);
        QWidget *widget = controls[control];
        // Twips become pixels at 15 per pixel, with integer division dropping any remainder. For
        // example, Picture1's 2415 by 2175 gives 161 by 145, and dirDirectory's height of 1665
        // gives 111.
        const QRect expected(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
        QCOMPARE(widget->geometry(), expected);
        // Every control sits directly on the client area, not on the window itself, so the
        // window's geometry includes the menu bar and the client's does not.
        QCOMPARE(widget->parentWidget(), main.client());
        QCOMPARE(testing::nextTabStop(widget), controls[next]);
        // Checks against the expected rectangle rather than the actual one, skipping the control
        // itself, so any overlap in the layout fails with both names.
        for (auto other = controls.cbegin(); other != controls.cend(); ++other)
            QVERIFY2(other.value() == widget || !other.value()->geometry().intersects(expected),
                     qPrintable(control + " overlaps " + other.key()));
    }

    void windowCaptionsAndMenu()
    {
        testing::Sandbox box;
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QCOMPARE(main.windowTitle(), QStringLiteral("Palvane"));
        // 6645 by 4725 twips gives a client of 443 by 315 pixels. Its origin maps to (64, 102) on
        // screen, from 960 and 1530 twips.
        QCOMPARE(main.client()->size(), QSize(6645 / 15, 4725 / 15));
        QCOMPARE(main.client()->mapToGlobal(QPoint(0, 0)), QPoint(960 / 15, 1530 / 15));
        QCOMPARE(main.cmdRun2->text(), QStringLiteral("Run dboy"));
        QCOMPARE(main.cmdExit->text(), QStringLiteral("Exit"));
        // Both buttons are checked, and neither may be a default or auto-default button.
        for (QPushButton *button : {static_cast<QPushButton *>(main.cmdRun2), static_cast<QPushButton *>(main.cmdExit)})
            QVERIFY(!button->isDefault() && !button->autoDefault());
        const QList<QAction *> menu = main.menuBar()->actions();
        QCOMPARE(menu.size(), 1);
        QCOMPARE(menu[0]->text(), QStringLiteral("Settings"));
        // Settings is a bare action on the menu bar with no submenu; settingsShowsTheOneWindow
        // triggers it through cmdSettings.
        QVERIFY(menu[0]->menu() == nullptr);
        QVERIFY(main.cboFileType->isEditable());

        // Before start-up the filter shows "Combo1"; start-up selects its first entry.
        ui::frmMain fresh(forms);
        QCOMPARE(fresh.cboFileType->currentText(), QStringLiteral("Combo1"));
        QCOMPARE(fresh.cboFileType->ListCount(), 0);
        QCOMPARE(fresh.filFiles->Pattern(), QStringLiteral("*.*"));
        // Start-up fills the list and selects entry 0, which sets the file pattern to "*.gb", as
        // typingInTheFilterChangesNothing relies on.
        QCOMPARE(main.cboFileType->currentText(), QStringLiteral("Gameboy games (*.gb)"));
    }

    // On a small screen, or a large scale, the window is shown whole wherever it fits, and with
    // its top-left corner on the screen where it does not: a launcher of its own, on a screen of
    // that size.
    void smallScreens_data()
    {
        // The room is the screen in device-independent pixels, the screen divided by the scale.
        // For example, 800x600 at scale 2 leaves 400x300, less than the 443x315 client, so it
        // cannot fit. At 1.5, 640x480 leaves about 427 pixels of width, again too narrow. At 2,
        // 1280x800 leaves 640x400, which fits.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QByteArray>("scale");
        QTest::addColumn<bool>("fits");
        QTest::newRow("1280x800, a Steam Deck") << QSize(1280, 800) << QByteArray("1") << true;
        QTest::newRow("640x480, a handheld") << QSize(640, 480) << QByteArray("1") << true;
        QTest::newRow("1280x800 at twice the scale") << QSize(1280, 800) << QByteArray("2") << true;
        QTest::newRow("800x600 at twice the scale") << QSize(800, 600) << QByteArray("2") << false;
        QTest::newRow("640x480 at one and a half") << QSize(640, 480) << QByteArray("1.5") << false;
    }
    void smallScreens()
    {
        QFETCH(QSize, screen);
        QFETCH(QByteArray, scale);
        QFETCH(bool, fits);
        testing::Sandbox box;
        // Describes a single screen at the origin for Qt's offscreen platform, sized from the row.
        box.writeFile("screen.json", QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                                         .arg(screen.width()).arg(screen.height()).toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Relative: the platform's options are divided at colons, which a drive letter has.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=screen.json"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        // The launcher runs in a process of its own, because the screen and scale come from its
        // environment when Qt starts.
        testing::LauncherProcess launcher(box.path(), {}, environment);
        QCOMPARE(launcher.until(QStringLiteral("started")).value(0), QStringLiteral("started"));
        launcher.run(QStringLiteral("show"));
        // The reply must hold ten words. Words 1 to 4 are the window's rectangle and words 6 to 9
        // the screen's room; words 0 and 5 are not read.
        const QStringList said = launcher.run(QStringLiteral("window")).value(0).split(QLatin1Char(' '));
        QCOMPARE(said.size(), 10);
        const auto rect = [&](int at) {
            return QRect(said[at].toInt(), said[at + 1].toInt(), said[at + 2].toInt(), said[at + 3].toInt());
        };
        const QRect window = rect(1);
        const QRect room = rect(6);
        // QSize divided by a double rounds each side, so 640x480 at 1.5 compares as 427x320.
        QCOMPARE(room.size(), screen / scale.toDouble());
        QCOMPARE(window.width() <= room.width() && window.height() <= room.height(), fits);
        // A window that fits must lie wholly inside the room. One that does not must still have
        // its top-left corner at the room's top-left.
        if (fits)
            QVERIFY2(room.contains(window), qPrintable(said.join(QLatin1Char(' '))));
        else
            QCOMPARE(window.topLeft(), room.topLeft());
        // finish() must report nothing once the launcher has ended.
        QCOMPARE(launcher.finish(), QString());
    }

    void resizingMovesOnlyTheStatusBar()
    {
        testing::Sandbox box;
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QMap<QString, QRect> before;
        const QMap<QString, QWidget *> controls = controlsOf(main);
        for (auto it = controls.cbegin(); it != controls.cend(); ++it)
            before[it.key()] = it.value()->geometry();
        // QTRY_COMPARE waits for the resize to reach the client, which grows from 443 to 743
        // pixels wide.
        main.resize(main.width() + 300, main.height() + 200);
        QTRY_COMPARE(main.client()->width(), 6645 / 15 + 300);
        for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
            if (it.key() != "StatusBar1")
                QCOMPARE(it.value()->geometry(), before[it.key()]);
        }
        // Only the status bar follows the client: it spans the full width and keeps its 25-pixel
        // height (375 twips) at the bottom edge.
        QCOMPARE(main.StatusBar1->geometry(),
                 QRect(0, main.client()->height() - 25, main.client()->width(), 25));

        // The status panel is at least 8500 twips wide and takes the room the date panel, 1440
        // wide and showing today, leaves; in a bar too narrow for both, the date panel is cut
        // off at the right edge instead of squeezing the other.
        const QList<host::StatusPanel *> panels = main.StatusBar1->findChildren<host::StatusPanel *>();
        QCOMPARE(panels.size(), 2);
        // The date panel takes 96 pixels (1440 twips), and the status panel takes the rest, for
        // example 743 - 96 = 647. The date panel starts where the status panel ends.
        QTRY_COMPARE(panels[0]->width(), main.client()->width() - 1440 / 15);
        QCOMPARE(panels[1]->width(), 1440 / 15);
        QCOMPARE(panels[1]->mapTo(main.StatusBar1, QPoint()).x(), panels[0]->width());
        // Shrinking by 400 leaves a client of 343 pixels. The status panel's 8500-twip minimum is
        // wider than that, so it keeps its minimum, and the date panel starts past the bar's right
        // edge.
        main.resize(main.width() - 400, main.height());
        QTRY_COMPARE(main.client()->width(), 6645 / 15 - 100);
        QTRY_COMPARE(panels[0]->width(), host::twips(8500));
        QCOMPARE(panels[1]->width(), 1440 / 15);
        QCOMPARE(panels[1]->mapTo(main.StatusBar1, QPoint()).x(), host::twips(8500));
        QCOMPARE(panels[1]->text(), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    }

    void pictureAtNaturalSizeClipped()
    {
        testing::Sandbox box;
        ui::frmMain &main = box.start().mainForm();
        // A 640x576 image is far larger than the 161x145 box. Its single blue corner pixel shows
        // where the image's origin lands.
        QImage big(640, 576, QImage::Format_RGB888);
        big.fill(Qt::red);
        big.setPixelColor(0, 0, Qt::blue);
        main.Picture1->setPicture(big);
        QCOMPARE(main.Picture1->size(), QSize(161, 145)); // the box keeps its size
        const QImage shown = main.Picture1->grab().toImage();
        const QPoint corner = main.Picture1->contentsRect().topLeft();
        // The blue pixel at the frame's inner corner, with red just diagonally next to it, shows
        // the image drawn at its own size from the top-left, with no scaling or centring.
        QCOMPARE(shown.pixelColor(corner), QColor(Qt::blue)); // top-left, not scaled or centred
        QCOMPARE(shown.pixelColor(corner + QPoint(1, 1)), QColor(Qt::red));
        // A frame exists, so contentsRect is offset from the widget's origin, and the checks above
        // read inside the frame.
        QVERIFY(main.Picture1->frameWidth() > 0);
    }

    void driveChangeMovesTheLists()
    {
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        box.writeFile("usb/game.gb", "rom");
        box.makeDir("usb/sub");
        // Two volumes are offered: the sandbox's root, with no label, and the usb folder, labelled
        // USB.
        const host::VolumeSource volumes([&] { return QList<host::Volume>{{testing::rootOf(box.path()), ""}, {usb, "USB"}}; });
        ui::frmMain &main = box.start({volumes}).mainForm();
        const Snapshot before = snapshot(main);
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.drvDrive->setFocus();
        // Down selects the second volume, and the change carries through drive, directory and file
        // lists in turn.
        QTest::keyClick(main.drvDrive, Qt::Key_Down); // the user picks the second drive
        QCOMPARE(main.drvDrive->Drive(), usb);
        QCOMPARE(main.dirDirectory->Path(), usb);
        QCOMPARE(main.filFiles->Path(), usb);
        QCOMPARE(main.filFiles->List(0), QStringLiteral("game.gb"));
        // No message is shown, and the stored ROM path, status text and pictures stay as they were
        // before the drive changed.
        QVERIFY(box.messages.shown.isEmpty());
        QVERIFY(snapshot(main) == before);
    }

    void failingDriveIsReportedAndRestored()
    {
        testing::Sandbox box;
        box.makeDir("roms");
        // The fourth field of the settings record is the stored directory, here roms, so start-up
        // opens the lists on it.
        box.writeFile(core::SettingsFileName, settingsFile({"", "", "", box.path("roms").toUtf8()}));
        const host::VolumeSource volumes([&] {
            // The no-medium folder is never created, so choosing the CD drive cannot be read.
            return QList<host::Volume>{{testing::rootOf(box.path()), ""}, {box.path("no-medium"), "CD"}};
        });
        ui::frmMain &main = box.start({volumes}).mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Messages go to real message boxes this time, and the dismisser records each box's title,
        // text, icon and buttons as it closes them.
        box.messages.passTo = &host::realMessageBoxes();
        testing::MessageBoxDismisser dismisser;
        main.drvDrive->setFocus();
        QTest::keyClick(main.drvDrive, Qt::Key_Down);

        // Exactly one warning is shown, with a single OK button.
        QCOMPARE(dismisser.dismissed.size(), 1);
        QCOMPARE(dismisser.dismissed[0].title, QStringLiteral("Error"));
        QCOMPARE(dismisser.dismissed[0].text, QStringLiteral("Drive Error!"));
        QCOMPARE(dismisser.dismissed[0].icon, int(QMessageBox::Warning));
        QCOMPARE(dismisser.dismissed[0].buttons, int(QMessageBox::Ok));
        // The drive list is back on the directory's drive, and the nested change went back to
        // that drive's current directory: where the user was.
        QCOMPARE(main.drvDrive->root(), testing::rootOf(box.path()));
        QCOMPARE(main.dirDirectory->Path(), box.path("roms"));
        QCOMPARE(main.filFiles->Path(), box.path("roms"));
    }

    // The drive to go back to fails as well. The check is that recovery shows two messages and
    // then stops, leaving the lists where they were.
    void restoredDriveFailingTooStopsAtTwoMessages()
    {
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        box.makeDir("usb/roms");
        box.writeFile(core::SettingsFileName, settingsFile({"", "", "", box.path("usb/roms").toUtf8()}));
        const host::VolumeSource volumes([&] {
            return QList<host::Volume>{{testing::rootOf(box.path()), ""}, {usb, "USB"}, {box.path("no-medium"), "CD"}};
        });
        ui::frmMain &main = box.start({volumes}).mainForm();
        QCOMPARE(main.dirDirectory->Path(), box.path("usb/roms"));
        // The USB drive's root becomes unreadable; the directory shown stays as it was listed.
        QVERIFY(QFile::rename(usb, box.path("usb-gone")));
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        box.messages.passTo = &host::realMessageBoxes();
        testing::MessageBoxDismisser dismisser;
        main.drvDrive->setFocus();
        // End jumps to the last volume, the CD, whose failure leads to an attempt to restore the
        // USB drive, which fails too.
        QTest::keyClick(main.drvDrive, Qt::Key_End); // the CD, from the root
        QCOMPARE(dismisser.dismissed.size(), 2);
        // The drive list still names the vanished USB root, and the directory list keeps the path
        // it listed before.
        QCOMPARE(main.drvDrive->root(), usb);
        QCOMPARE(main.dirDirectory->Path(), box.path("usb/roms"));
    }

    void filterIndexes_data()
    {
        // Entries 0 and 1 set their own patterns. Index -1, meaning no selection, and index 2, the
        // entry added in the test, must leave the pattern alone.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("0") << 0 << "*.gb";
        QTest::newRow("1") << 1 << "*.*";
        QTest::newRow("-1") << -1 << "unchanged";
        QTest::newRow("2") << 2 << "unchanged";
    }
    void filterIndexes()
    {
        QFETCH(int, index);
        QFETCH(QString, pattern);
        testing::Sandbox box;
        // A stored ROM path makes the snapshot's ROM path non-empty, so an unwanted reset would
        // show.
        box.writeFile(core::SettingsFileName, settingsFile({"/r/a.gb", "", "", ""}));
        ui::frmMain &main = box.start().mainForm();
        main.cboFileType->AddItem(QStringLiteral("A third entry"));
        // A marker pattern that no entry sets, so a pattern left untouched is told apart from one
        // re-set.
        main.filFiles->setPattern(QStringLiteral("*.unchanged"));
        const Snapshot before = snapshot(main);
        main.cboFileType->setListIndex(host::Integer(index));
        QCOMPARE(main.filFiles->Pattern(), pattern == "unchanged" ? QStringLiteral("*.unchanged") : pattern);
        QVERIFY(snapshot(main) == before);
    }
    // Text typed into the editable filter, even the text of an entry, and then Return, do not
    // select an entry, so the pattern stays "*.gb" from start-up.
    void typingInTheFilterChangesNothing()
    {
        testing::Sandbox box;
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.cboFileType->lineEdit()->selectAll();
        QTest::keyClicks(main.cboFileType->lineEdit(), QStringLiteral("All Files (*.*)"));
        QTest::keyClick(main.cboFileType->lineEdit(), Qt::Key_Return);
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.gb"));
    }

    void directoryChangeMovesOnlyTheFileList()
    {
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile("roms/x.gb", "rom");
        box.writeFile(core::SettingsFileName, settingsFile({"/r/a.gb", "", "", ""}));
        ui::frmMain &main = box.start().mainForm();
        const Snapshot before = snapshot(main);
        const QString drive = main.drvDrive->root();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Finds the row listing roms. A single click must only select it; Return opens it. If no
        // row matches, the checks after the loop fail.
        for (int row = 0; row < main.dirDirectory->ListCount(); ++row) {
            if (main.dirDirectory->List(row) != box.path("roms"))
                continue;
            const QModelIndex index = main.dirDirectory->model()->index(row, 0);
            QTest::mouseClick(main.dirDirectory->viewport(), Qt::LeftButton, {},
                              main.dirDirectory->visualRect(index).center());
            QCOMPARE(main.dirDirectory->Path(), box.path()); // a single click only selects
            QTest::keyClick(main.dirDirectory, Qt::Key_Return);
        }
        QCOMPARE(main.dirDirectory->Path(), box.path("roms"));
        QCOMPARE(main.filFiles->Path(), box.path("roms"));
        // The file list moves to roms and holds only x.gb. The drive list and the snapshot stay
        // the same.
        QCOMPARE(main.filFiles->ListCount(), 1);
        QCOMPARE(main.drvDrive->root(), drive);
        QVERIFY(snapshot(main) == before);
    }

    void storedDirectoryOnAnotherDrive()
    {
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        box.makeDir("usb/roms");
        box.writeFile(core::SettingsFileName, settingsFile({"", "", "", box.path("usb/roms").toUtf8()}));
        const host::VolumeSource volumes([&] { return QList<host::Volume>{{testing::rootOf(box.path()), ""}, {usb, "USB"}}; });
        ui::frmMain &main = box.start({volumes}).mainForm();
        // A stored directory on another volume is opened at start-up, yet the drive list stays on
        // the drive of the current directory.
        QCOMPARE(main.dirDirectory->Path(), box.path("usb/roms"));
        QCOMPARE(main.drvDrive->root(), testing::rootOf(box.path())); // the current directory's drive
    }

    void settingsShowsTheOneWindow()
    {
        testing::Sandbox box;
        ui::Forms &forms = box.start();
        ui::frmSettings *settings = &forms.settings();
        // Triggering the action three times shows the same frmSettings instance each time, never a
        // new one.
        for (int i = 0; i < 3; ++i) {
            forms.mainForm().cmdSettings->trigger();
            QVERIFY(settings->isVisible());
            QCOMPARE(&forms.settings(), settings);
        }
        QVERIFY(forms.mainForm().isEnabled()); // modeless
    }
};

// Creates the application and runs each private slot in the order declared, calling a slot's _data
// function first to supply its rows.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
