// Which mounts of a mount table are drives: a person's places, not the system's own, each once,
// the root first. The mount table is Linux's.

#include "support/Sandbox.h"

#include <host/os/MountTable.h>
#include <host/os/Volumes.h>

#include <QTest>

namespace {

// A mount table line by line, as /proc/self/mounts writes it.
QList<host::Volume> drivesFrom(const QByteArray &mounts, const QByteArray &fstab = {})
{
    // These two values decide the rows under /run/media and /home: bob's card is not ann's, and
    // /home/annex shares the characters of /home/ann but is not inside it.
    host::MountViewer viewer;
    viewer.home = QStringLiteral("/home/ann");
    viewer.userName = QStringLiteral("ann");
    // Both tables go through the same parser; the fstab defaults to empty, and drivesFrom("")
    // still yields the root, so an empty table adds nothing.
    return host::drivesOf(host::parseMountTable(mounts), host::parseMountTable(fstab), viewer);
}


} // namespace

class TestMountTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whichMountsAreDrives_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("fstab");
        QTest::addColumn<bool>("drive");
        // The fstab defaults to empty, so only the rows that pass one are judged with a second
        // table.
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
        // /cdrom is outside /media and /mnt, so only the user option in the fstab makes it a
        // drive.
        row("user-mountable in fstab", "/dev/sr0 /cdrom iso9660 ro 0 0", true,
            "/dev/sr0 /cdrom iso9660 user,noauto 0 0");
        // The fstab names the device as UUID=1, not /dev/sdf1; only the mount point /data is
        // common to both lines.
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
        // Under /media the file system type still decides: squashfs here and tmpfs below are not
        // drives.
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
        // Inside the home directory, but a dot-named directory on the way keeps it out.
        row("hidden directory", "/dev/sdb2 /home/ann/.cache/mnt ext4 rw 0 0", false);
        row("x-gvfs-hide", "/dev/sdb1 /media/ann/EFI vfat rw 0 0", false,
            "/dev/sdb1 /media/ann/EFI vfat x-gvfs-hide 0 0");
        // Only mounts below /media and /mnt count, not the two directories themselves.
        row("/media itself", "/dev/sdg1 /media ext4 rw 0 0", false);
        row("/mnt itself", "/dev/sdg1 /mnt ext4 rw 0 0", false);
    }
    void whichMountsAreDrives()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, fstab);
        QFETCH(bool, drive);
        // The root line is put first, so every expected list begins with "/" whether the row's
        // line is a drive or not.
        const QList<host::Volume> drives = drivesFrom("/dev/sda5 / ext4 rw 0 0\n" + line + "\n", fstab);
        // The expected mount point is read by the same parser, so escapes such as \040 are
        // compared decoded; an unparsed line gives an empty default, which the next check catches.
        const QString mountPoint = host::parseMountTable(line).value(0).mountPoint;
        QVERIFY(!mountPoint.isEmpty());
        QCOMPARE(testing::rootsOf(drives), drive ? (QStringList{"/", mountPoint}) : (QStringList{"/"}));
    }

    void rootFirstThenByMountPointOnceEach()
    {
        // One table holds a comment, a blank line, a broken line, ALPHA twice, the root out of
        // place and the octal escapes \011 (tab) and \134 (backslash).
        const QList<host::Volume> drives = drivesFrom(
            "# a comment\n"
            "/dev/sdc1 /media/ann/ZED vfat rw 0 0\n"
            "\n"
            "broken line\n"
            "/dev/sdb1 /media/ann/ALPHA vfat rw 0 0\n"
            "/dev/sda5 / ext4 rw 0 0\n"
            "/dev/sdb1 /media/ann/ALPHA vfat rw 0 0\n"
            "/dev/sdd1 /media/ann/tab\\011and\\134slash vfat rw 0 0\n");
        // Sorted by character code after the root: "ZED" comes before "tab" because 'Z' (0x5A) is
        // below 't' (0x74).
        QCOMPARE(testing::rootsOf(drives), (QStringList{"/", "/media/ann/ALPHA", "/media/ann/ZED",
                                               "/media/ann/tab\tand\\slash"}));
        // Without any table the root is still there.
        QCOMPARE(testing::rootsOf(drivesFrom("")), QStringList{"/"});
    }

    void aStackedMountCountsAsTheLastOne()
    {
        // The stick is mounted over by a tmpfs: what is seen there is no drive.
        const QList<host::Volume> drives = drivesFrom("/dev/sdb1 /media/ann/S vfat rw 0 0\n"
                                                      "tmpfs /media/ann/S tmpfs rw 0 0\n");
        // Only the last mount at /media/ann/S is judged, and being tmpfs it leaves just the root.
        QCOMPARE(testing::rootsOf(drives), QStringList{"/"});
    }
};

QTEST_MAIN(TestMountTable)
#include "tst_mount_table.moc"
