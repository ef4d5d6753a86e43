// Which mounts are drives, the drive list read again as it drops down, and each drive's
// current directory.

#include "support/Sandbox.h"

#include <core/Launcher.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/os/MountTable.h>
#include <host/os/Platform.h>
#include <ui/frmMain.h>

#include <QAbstractItemView>
#include <QDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace {

#ifndef Q_OS_WIN
// A mount table line by line, as /proc/self/mounts writes it.
QList<host::Volume> drivesFrom(const QByteArray &mounts, const QByteArray &fstab = {})
{
    host::MountViewer viewer;
    viewer.home = QStringLiteral("/home/ann");
    viewer.userName = QStringLiteral("ann");
    return host::drivesOf(host::parseMountTable(mounts), host::parseMountTable(fstab), viewer);
}
#endif

QStringList rootsOf(const QList<host::Volume> &volumes)
{
    QStringList roots;
    for (const host::Volume &volume : volumes)
        roots.append(volume.root);
    return roots;
}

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

// An empty directory made or removed by the very bytes of its name.
bool makeDirectory(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir().mkdir(path);
#else
    return ::mkdir(host::nameToBytes(path).constData(), 0755) == 0;
#endif
}

bool removeDirectory(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir().rmdir(path);
#else
    return ::rmdir(host::nameToBytes(path).constData()) == 0;
#endif
}

} // namespace

class TestDrives : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whichMountsAreDrives_data()
    {
#ifndef Q_OS_WIN
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("fstab");
        QTest::addColumn<bool>("drive");
        const auto row = [](const char *name, const char *line, bool drive, const char *fstab = "") {
            QTest::newRow(name) << QByteArray(line) << QByteArray(fstab) << drive;
        };
        // A person's places.
        row("usb stick", "/dev/sdb1 /media/ann/STICK vfat rw,nosuid,nodev 0 0", true);
        row("udisks under /run/media", "/dev/sdc1 /run/media/ann/CARD exfat rw 0 0", true);
        row("another user's /run/media", "/dev/sdc1 /run/media/bob/CARD exfat rw 0 0", false);
        row("under /mnt", "/dev/sdd1 /mnt/games ext4 rw 0 0", true);
        row("fuse in the home directory", "sshfs#pi: /home/ann/pi fuse.sshfs rw 0 0", true);
        row("home's sibling", "/dev/sde1 /home/annex ext4 rw 0 0", false);
        row("blank in the name", "/dev/sdb1 /media/ann/MY\\040GAMES vfat rw 0 0", true);
        row("user-mountable in fstab", "/dev/sr0 /cdrom iso9660 ro 0 0", true,
            "/dev/sr0 /cdrom iso9660 user,noauto 0 0");
        row("x-gvfs-show", "/dev/sdf1 /data ext4 rw 0 0", true, "UUID=1 /data ext4 defaults,x-gvfs-show 0 2");
        row("loop image mounted by the user", "/dev/loop3 /media/ann/disc iso9660 ro 0 0", true);
        // The system's own.
        row("/run", "tmpfs /run tmpfs rw,nosuid 0 0", false);
        row("/run/lock", "tmpfs /run/lock tmpfs rw 0 0", false);
        row("/dev/shm", "tmpfs /dev/shm tmpfs rw 0 0", false);
        row("/run/user", "tmpfs /run/user/1000 tmpfs rw 0 0", false);
        row("/boot", "/dev/sda1 /boot ext4 rw 0 0", false);
        row("/boot/efi", "/dev/sda2 /boot/efi vfat rw 0 0", false);
        row("snap", "/dev/loop7 /snap/core22/1380 squashfs ro 0 0", false);
        row("squashfs under /media", "/dev/loop8 /media/ann/img squashfs ro 0 0", false);
        row("tmpfs under /media", "tmpfs /media/ann/ram tmpfs rw 0 0", false);
        row("/home partition", "/dev/sda3 /home ext4 rw 0 0", false);
        row("/var", "/dev/sda4 /var ext4 rw 0 0", false);
        row("proc", "proc /proc proc rw 0 0", false);
        row("sysfs", "sysfs /sys sysfs rw 0 0", false);
        row("cgroup2", "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0", false);
        row("a file bound by a container", "/dev/vda1 /etc/hosts ext4 rw 0 0", false);
        row("docker overlay", "overlay /var/lib/docker/overlay2/x/merged overlay rw 0 0", false);
        row("gvfs", "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0", false);
        row("hidden directory", "/dev/sdb2 /home/ann/.cache/mnt ext4 rw 0 0", false);
        row("x-gvfs-hide", "/dev/sdb1 /media/ann/EFI vfat rw 0 0", false,
            "/dev/sdb1 /media/ann/EFI vfat x-gvfs-hide 0 0");
        row("/media itself", "/dev/sdg1 /media ext4 rw 0 0", false);
        row("/mnt itself", "/dev/sdg1 /mnt ext4 rw 0 0", false);
#endif
    }
    void whichMountsAreDrives()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has drive letters, not a mount table");
#else
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, fstab);
        QFETCH(bool, drive);
        const QList<host::Volume> drives = drivesFrom("/dev/sda5 / ext4 rw 0 0\n" + line + "\n", fstab);
        const QString mountPoint = host::parseMountTable(line).value(0).mountPoint;
        QVERIFY(!mountPoint.isEmpty());
        QCOMPARE(rootsOf(drives), drive ? (QStringList{"/", mountPoint}) : (QStringList{"/"}));
#endif
    }

    void rootFirstThenByMountPointOnceEach()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has drive letters, not a mount table");
#else
        const QList<host::Volume> drives = drivesFrom(
            "# a comment\n"
            "/dev/sdc1 /media/ann/ZED vfat rw 0 0\n"
            "\n"
            "broken line\n"
            "/dev/sdb1 /media/ann/ALPHA vfat rw 0 0\n"
            "/dev/sda5 / ext4 rw 0 0\n"
            "/dev/sdb1 /media/ann/ALPHA vfat rw 0 0\n"
            "/dev/sdd1 /media/ann/tab\\011and\\134slash vfat rw 0 0\n");
        QCOMPARE(rootsOf(drives), (QStringList{"/", "/media/ann/ALPHA", "/media/ann/ZED",
                                               "/media/ann/tab\tand\\slash"}));
        // Without any table the root is still there.
        QCOMPARE(rootsOf(drivesFrom("")), QStringList{"/"});
#endif
    }

    void aStackedMountCountsAsTheLastOne()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has drive letters, not a mount table");
#else
        // The stick is mounted over by a tmpfs: what is seen there is no drive.
        const QList<host::Volume> drives = drivesFrom("/dev/sdb1 /media/ann/S vfat rw 0 0\n"
                                                      "tmpfs /media/ann/S tmpfs rw 0 0\n");
        QCOMPARE(rootsOf(drives), QStringList{"/"});
#endif
    }

    void realVolumesFollowTheRules()
    {
#ifdef Q_OS_WIN
        // The logical drives, the one that is not ready among them, each shown by its letter.
        testing::Sandbox box;
        const QList<host::Volume> volumes = host::mountedVolumes();
        const QString notReady = qEnvironmentVariable("PALVANE_MISSING_DRIVE") + QStringLiteral("\\");
        QVERIFY2(rootsOf(volumes).contains(notReady), qPrintable(rootsOf(volumes).join(' ')));
        QVERIFY(rootsOf(volumes).contains(testing::rootOf(box.path())));
        host::DriveListBox drives(box.program, nullptr, host::mountedVolumes);
        for (int row = 0; row < drives.count(); ++row) {
            const QString text = drives.itemText(row);
            QVERIFY2(text.size() >= 2 && text.at(0).isLower() && text.at(1) == QLatin1Char(':'), qPrintable(text));
        }
        QCOMPARE(drives.currentText().left(2), testing::rootOf(box.path()).left(2).toLower());
#else
        const QList<host::Volume> volumes = host::mountedVolumes();
        QVERIFY(!volumes.isEmpty());
        QCOMPARE(volumes.first().root, QStringLiteral("/"));
        for (const host::Volume &volume : volumes) {
            for (const char *system : {"/proc", "/sys", "/dev", "/run/lock", "/boot", "/snap/"})
                QVERIFY2(!volume.root.startsWith(QLatin1String(system)), qPrintable(volume.root));
        }
#endif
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
#ifdef Q_OS_WIN
        // Names are UTF-16 here: one that the ANSI code page cannot hold.
        QTest::newRow("Japanese") << QStringLiteral("\u30B2\u30FC\u30E0dir");
#else
        QTest::newRow("Shift-JIS") << host::nameFromBytes("\x83Q\x81[\x83\x80" "dir");
#endif
    }
    void eachDriveGoesBackToItsDirectory()
    {
        QFETCH(QString, folder);
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        const QString visited = usb + host::separator() + folder;
        QVERIFY(makeDirectory(visited));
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
        QVERIFY(removeDirectory(visited));
        chooseFromPopup(*main.drvDrive, usb);
        QCOMPARE(main.dirDirectory->Path(), usb);
        QVERIFY(box.messages.shown.isEmpty());
    }

    // A folder whose name a plain path would change is still the one gone back to.
    void aDriveGoesBackToAFolderNamedExactly()
    {
#ifndef Q_OS_WIN
        QSKIP("only Windows drops a trailing dot from a name in a plain path");
#else
        testing::Sandbox box;
        const QString usb = box.makeDir("usb");
        const QString folder = usb + "\\gb."; // and no "gb" beside it
        QVERIFY(CreateDirectoryW((L"\\\\?\\" + folder.toStdWString()).c_str(), nullptr));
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
#endif
    }
};

QTEST_MAIN(TestDrives)
#include "tst_drives.moc"
