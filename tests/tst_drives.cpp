// The volumes the system has, the drive list read again as it drops down, and each drive's
// current directory. Which mounts of a mount table are drives is in tst_mount_table.cpp.

#include "support/Sandbox.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/os/Names.h>
#include <host/os/Volumes.h>
#include <ui/frmMain.h>

#include <QAbstractItemView>
#include <QDir>
#include <QTest>

namespace {

// Drops the drive list down and chooses the drive at `root` with the mouse.
void chooseFromPopup(host::DriveListBox &combo, const QString &root)
{
    combo.showPopup();
    int row = 0;
    const QString shown = host::volumeText({root, QString()});
    while (row < combo.count() && combo.itemText(row).section(QLatin1String(" ["), 0, 0) != shown)
        ++row;
    QVERIFY2(row < combo.count(), qPrintable(root));
    QAbstractItemView *view = combo.view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(!view->isVisible());
}

} // namespace

class TestDrives : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The logical drives, the one that is not ready among them, each shown by its letter.
    void realVolumesAreTheLogicalDrives()
    {
        if (!testing::volumesAreDriveLetters())
            QSKIP("the volumes here are mounts of one tree");
        testing::Sandbox box;
        const QList<host::Volume> volumes = host::mountedVolumes();
        const QString notReady = qEnvironmentVariable("PALVANE_MISSING_DRIVE") + QStringLiteral("\\");
        QVERIFY2(testing::rootsOf(volumes).contains(notReady), qPrintable(testing::rootsOf(volumes).join(' ')));
        QVERIFY(testing::rootsOf(volumes).contains(testing::rootOf(box.path())));
        host::DriveListBox drives(box.program, nullptr, host::mountedVolumes);
        for (int row = 0; row < drives.count(); ++row) {
            const QString text = drives.itemText(row);
            QVERIFY2(text.size() >= 2 && text.at(0).isLower() && text.at(1) == QLatin1Char(':'), qPrintable(text));
        }
        QCOMPARE(drives.currentText().left(2), testing::rootOf(box.path()).left(2).toLower());
    }

    // The root first, and none of the system's own mounts.
    void realVolumesLeaveOutTheSystemsOwn()
    {
        if (testing::volumesAreDriveLetters())
            QSKIP("the volumes here are drive letters");
        const QList<host::Volume> volumes = host::mountedVolumes();
        QVERIFY(!volumes.isEmpty());
        QCOMPARE(volumes.first().root, QStringLiteral("/"));
        for (const host::Volume &volume : volumes) {
            for (const char *system : {"/proc", "/sys", "/dev", "/run/lock", "/boot", "/snap/"})
                QVERIFY2(!volume.root.startsWith(QLatin1String(system)), qPrintable(volume.root));
        }
    }

    void realDriveThatIsNotReady()
    {
        // The test runner maps a drive letter to a folder that does not exist: an empty card
        // reader, as far as the program can tell.
        const QString drive = qEnvironmentVariable("PALVANE_MISSING_DRIVE");
        if (drive.isEmpty())
            QSKIP("no drive letter that points at nothing here; the fake not-ready drives of "
                  "tst_main_window cover the failure");
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile(core::SettingsFileName, testing::settingsFile({"", "", "", box.path("roms").toUtf8()}));
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        chooseFromPopup(*main.drvDrive, drive + QStringLiteral("\\"));
        QCOMPARE(box.messages.shown.size(), 1);
        QCOMPARE(box.messages.shown[0].prompt, QStringLiteral("Drive Error!"));
        QCOMPARE(main.drvDrive->root(), testing::rootOf(box.path()));
        QCOMPARE(main.dirDirectory->Path(), box.path("roms"));
    }

    void dropDownReadsTheVolumesAgain()
    {
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        const QString card = box.makeDir("card");
        QList<host::Volume> mounted = {{testing::rootOf(box.path()), ""}};
        int reads = 0;
        host::DriveListBox drives(box.program, nullptr, [&] { ++reads; return mounted; });
        drives.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drives));
        QCOMPARE(drives.count(), 1);
        int changes = 0;
        drives.Change.handle([&] { ++changes; });

        // A stick plugged in after start-up is there when the list drops down.
        mounted.append({usb, "STICK"});
        chooseFromPopup(drives, usb);
        QCOMPARE(drives.count(), 2);
        QCOMPARE(drives.itemText(1), usb + " [STICK]");
        QCOMPARE(drives.root(), usb);
        QCOMPARE(changes, 1);

        // A card comes, the stick goes: the stick stays while it is the chosen drive...
        mounted = {{testing::rootOf(box.path()), ""}, {card, ""}};
        chooseFromPopup(drives, usb);
        QCOMPARE(changes, 1); // re-choosing the current drive raises nothing
        QCOMPARE(drives.root(), usb);
        QCOMPARE(drives.count(), 3);
        // ...and leaves with the next drop-down once another drive is chosen.
        chooseFromPopup(drives, card);
        QCOMPARE(drives.root(), card);
        QCOMPARE(changes, 2);
        drives.showPopup();
        QCOMPARE(drives.count(), 2);
        QCOMPARE(drives.itemText(1), card);
        QCOMPARE(drives.root(), card);
        drives.hidePopup();
        QVERIFY(reads >= 4);
    }

    void reChoosingTheCurrentDriveRaisesNoChange()
    {
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        const host::VolumeSource volumes = [&] { return QList<host::Volume>{{testing::rootOf(box.path()), ""}, {usb, "USB"}}; };
        ui::frmMain &main = box.start({volumes}).mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        int changes = 0;
        main.drvDrive->Change.handle([&] { ++changes; });
        chooseFromPopup(*main.drvDrive, main.drvDrive->root());
        main.drvDrive->setFocus();
        QTest::keyClick(main.drvDrive, Qt::Key_Home); // already on the first drive
        main.drvDrive->setDrive(main.dirDirectory->Path());
        QCOMPARE(changes, 0);
    }

    void eachDriveGoesBackToItsDirectory_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("ASCII") << QStringLiteral("games");
        if (testing::namesAreBytes())
            QTest::newRow("Shift-JIS") << host::nameFromBytes("\x83Q\x81[\x83\x80" "dir");
        else // names are UTF-16: one that the ANSI code page cannot hold
            QTest::newRow("Japanese") << QStringLiteral("\u30B2\u30FC\u30E0dir");
    }
    void eachDriveGoesBackToItsDirectory()
    {
        QFETCH(QString, folder);
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        const QString visited = usb + host::separator() + folder;
        QVERIFY(testing::makeDirectoryExactly(visited));
        box.makeDir("roms");
        box.writeFile(core::SettingsFileName, testing::settingsFile({"", "", "", box.path("roms").toUtf8()}));
        const host::VolumeSource volumes = [&] { return QList<host::Volume>{{testing::rootOf(box.path()), ""}, {usb, "USB"}}; };
        ui::frmMain &main = box.start({volumes}).mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.dirDirectory->Path(), box.path("roms"));

        // The first visit of a drive starts at its root.
        chooseFromPopup(*main.drvDrive, usb);
        QCOMPARE(main.dirDirectory->Path(), usb);
        main.dirDirectory->setPath(visited);

        // Back on the root drive, the directory last shown there; then back on the stick,
        // where it was.
        chooseFromPopup(*main.drvDrive, testing::rootOf(box.path()));
        QCOMPARE(main.dirDirectory->Path(), box.path("roms"));
        QCOMPARE(main.filFiles->Path(), box.path("roms"));
        chooseFromPopup(*main.drvDrive, usb);
        QCOMPARE(main.dirDirectory->Path(), visited);
        QCOMPARE(main.filFiles->Path(), visited);

        // A directory removed meanwhile leaves the drive's root to go back to.
        chooseFromPopup(*main.drvDrive, testing::rootOf(box.path()));
        QVERIFY(testing::removeDirectoryExactly(visited));
        chooseFromPopup(*main.drvDrive, usb);
        QCOMPARE(main.dirDirectory->Path(), usb);
        QVERIFY(box.messages.shown.isEmpty());
    }

    // A folder whose name a plain path would change is still the one gone back to.
    void aDriveGoesBackToAFolderNamedExactly()
    {
        if (!testing::plainPathsDropTrailingDots())
            QSKIP("only Windows drops a trailing dot from a name in a plain path");
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        const QString folder = usb + host::separator() + "gb."; // and no "gb" beside it
        QVERIFY(testing::makeDirectoryExactly(folder));
        const host::VolumeSource volumes = [&] { return QList<host::Volume>{{testing::rootOf(box.path()), ""}, {usb, "USB"}}; };
        ui::frmMain &main = box.start({volumes}).mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        chooseFromPopup(*main.drvDrive, usb);
        main.dirDirectory->setPath(folder);
        QCOMPARE(main.dirDirectory->Path(), folder);
        chooseFromPopup(*main.drvDrive, testing::rootOf(box.path()));
        chooseFromPopup(*main.drvDrive, usb);
        QCOMPARE(main.dirDirectory->Path(), folder);
        QVERIFY(box.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestDrives)
#include "tst_drives.moc"
