// Saves on a POSIX system, of what only it can make: a file-size limit, a file's links, owner
// and permissions kept, a sparse file on a small volume, the session's end by a signal, and a
// settings file that is a symbolic link.

#include "support/Sandbox.h"
#include "support/Saves.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/SimpleControls.h>
#include <support/ScopedDiskFault.h>
#include <host/runtime/RuntimeError.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::boxesIn;
using testing::busyFile;
using testing::exitQuestionStyle;
using testing::LauncherProcess;
using testing::leftovers;
using testing::overlaid;
using testing::record;
using testing::settingsFile;

namespace {

struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

mode_t modeOf(const QString &path)
{
    return statOf(path).st_mode & 07777;
}

} // namespace

class TestSavesPosix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileSizeLimitFailsTheSave()
    {
        testing::Sandbox box;
        const QByteArray old = settingsFile({"/r.gb"}); // the new file must grow
        box.writeFile(core::SettingsFileName, old);
        LauncherProcess launcher(box.path());
        QCOMPARE(launcher.until("started").last(), QStringLiteral("started"));
        launcher.run("options -grown");
        launcher.run("limit 200");
        const QStringList saving = boxesIn(launcher.run("save"));
        QCOMPARE(saving.size(), 1);
        QVERIFY2(saving[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(saving[0]));
        const QStringList exiting = launcher.run("exit");
        QVERIFY2(boxesIn(exiting).size() == 1 && boxesIn(exiting)[0].startsWith(exitQuestionStyle())
                     && !exiting.contains("ended"),
                 qPrintable(exiting.join(" / ")));
        QCOMPARE(launcher.finish(), QString()); // alive until its input ended, not killed by the limit
        QCOMPARE(box.readFile(core::SettingsFileName), old);
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    // Where a new copy renamed over the file would lose what makes it the user's, the save is
    // written in place: the same file, its links, owner, group and permissions, and no
    // warning at start-up.
    void savesKeepTheFilesIdentity_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<bool>("asAnotherUser"); // the file and its folder belong to root
        QTest::newRow("second hard link") << 0777 << true << false;
        QTest::newRow("another user's shared file") << 0777 << false << true;
        QTest::newRow("read-only folder") << 0555 << false << false;
    }
    void savesKeepTheFilesIdentity()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, hardLink);
        QFETCH(bool, asAnotherUser);
        const bool root = ::geteuid() == 0;
        if (asAnotherUser && !root)
            QSKIP("a file of another user needs root to make it");
        testing::Sandbox box;
        const QString ini = box.path(core::SettingsFileName);
        const QString other = box.makeDir("other") + "/copy.INI";
        const QByteArray stored = busyFile({"/r.gb", "-stored", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(ini).constData(), QFile::encodeName(other).constData()), 0);
        QCOMPARE(::chmod(QFile::encodeName(ini).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(box.path()).constData(), mode_t(folderMode)), 0);
        const struct stat before = statOf(ini);
        {
            // Root writes any folder, so a read-only one is tried as nobody there.
            const bool asNobody = root && (asAnotherUser || folderMode != 0777);
            LauncherProcess launcher(box.path(), asNobody ? QStringList{"--as-user", "65534"} : QStringList());
            QCOMPARE(boxesIn(launcher.until("started")), QStringList());
            launcher.run("options -changed");
            QCOMPARE(boxesIn(launcher.run("save")), QStringList());
            launcher.run("options -at-exit");
            QVERIFY(launcher.run("exit").contains("ended"));
            QCOMPARE(launcher.finish(), QString());
        }
        ::chmod(QFile::encodeName(box.path()).constData(), 0700);
        QCOMPARE(box.readFile(core::SettingsFileName), overlaid(stored, {"/r.gb", "-at-exit", "/s", box.path().toUtf8()}));
        const struct stat after = statOf(ini);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        if (hardLink)
            QCOMPARE(box.readFile("other/copy.INI"), box.readFile(core::SettingsFileName));
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    // In place, a failure at any change leaves the old bytes, or the new ones with the flush
    // unconfirmed; never a mix.
    void inPlaceSaveFailingAtEachChange()
    {
        testing::Sandbox box;
        const QByteArray old = busyFile({"/old.gb", "-old", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, old);
        QCOMPARE(::link(QFile::encodeName(box.path(core::SettingsFileName)).constData(),
                        QFile::encodeName(box.path("linked.INI")).constData()),
                 0);
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        forms.txtCommand().setText(QStringLiteral("-new"));
        const QByteArray saved = overlaid(old, {"/old.gb", "-new", "/s", box.path().toUtf8()});
        QStringList outcomes;
        for (int nth = 1; nth <= 5; ++nth) {
            QString said;
            {
                host::ScopedDiskFault fault(nth, EIO);
                try {
                    main.SaveRecord();
                } catch (const host::RuntimeError &failure) {
                    said = failure.description();
                }
            }
            const QByteArray now = box.readFile(core::SettingsFileName);
            QCOMPARE(box.readFile("linked.INI"), now);
            if (said.isEmpty()) {
                outcomes << "saved";
                QCOMPARE(now, saved);
                break;
            }
            QVERIFY2(now == old || (now == saved && said.contains("could not confirm")),
                     qPrintable(QStringLiteral("change %1: %2").arg(nth).arg(said)));
            outcomes << (now == old ? "old" : "new, unconfirmed");
            if (now != old) // what follows runs from the new bytes
                box.writeFile(core::SettingsFileName, old);
        }
        // The write fails, then the flush, then nothing.
        QCOMPARE(outcomes, (QStringList{"old", "new, unconfirmed", "saved"}));
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    // The bytes after the records are the file's own: a save neither reads nor writes the holes
    // of a sparse file of some gigabytes, on a file system smaller than the file claims to be.
    void sparseFileOnASmallVolume_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("new copy") << false;
        QTest::newRow("in place") << true;
    }
    void sparseFileOnASmallVolume()
    {
        QFETCH(bool, hardLink);
        testing::Sandbox box;
        const QString volume = box.makeDir("volume");
        if (::mount("tmpfs", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=16m") != 0)
            QSKIP(qPrintable("a small tmpfs cannot be mounted here (" + QString::fromLocal8Bit(std::strerror(errno))
                             + "); it needs root"));
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(volume).constData(), MNT_DETACH); });
        const QString ini = volume + "/" + core::SettingsFileName;
        const qint64 size = qint64(4) << 30;
        const QByteArray tail = "the user's own bytes";
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settingsFile({"/r.gb", "-stored", "/s", volume.toUtf8()}));
            QVERIFY(file.seek(size - (qint64(1) << 30)));
            file.write(tail);
            QVERIFY(file.resize(size));
        }
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(ini).constData(), QFile::encodeName(volume + "/linked").constData()), 0);
        {
            LauncherProcess launcher(volume);
            QCOMPARE(boxesIn(launcher.until("started")), QStringList());
            launcher.run("options -sparse");
            QCOMPARE(boxesIn(launcher.run("save")), QStringList());
            QVERIFY(launcher.run("exit").contains("ended"));
            QCOMPARE(launcher.finish(), QString());
        }
        const struct stat st = statOf(ini);
        QCOMPARE(qint64(st.st_size), size);
        QVERIFY2(qint64(st.st_blocks) * 512 < (qint64(1) << 20), qPrintable(QString::number(st.st_blocks)));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(testing::recordAt(3)).mid(testing::recordAt(2), 2 + 7), record("-sparse"));
        QVERIFY(file.seek(size - (qint64(1) << 30)));
        QCOMPARE(file.read(tail.size()), tail);
        QVERIFY(leftovers(volume).isEmpty());
    }

    // The end of the desktop session, by a real signal to a launcher that has moved to another
    // folder: the settings are saved as Exit saves them, nothing is asked, and it ends.
    void sessionEndSaves_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
        QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
        QTest::newRow("SIGINT") << QList<int>{SIGINT};
        QTest::newRow("a second signal while saving") << QList<int>{SIGTERM, SIGTERM, SIGINT};
    }
    void sessionEndSaves()
    {
        QFETCH(QList<int>, sent);
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        const QByteArray stored = busyFile({"/r.gb", "-stored", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        LauncherProcess launcher(box.path());
        QCOMPARE(boxesIn(launcher.until("started")), QStringList());
        launcher.run("options -session");
        launcher.run("path " + roms);
        QVERIFY(launcher.run("values").contains("values /r.gb|-session|/s|" + roms));
        launcher.send("serve");
        QCOMPARE(launcher.until("serving").last(), QStringLiteral("serving"));
        for (const int number : sent)
            ::kill(pid_t(launcher.processId()), number);
        const QStringList ending = launcher.until("ended");
        QCOMPARE(ending.last(), QStringLiteral("ended"));
        QCOMPARE(boxesIn(ending), QStringList());
        QCOMPARE(launcher.finish(), QString());
        QCOMPARE(box.readFile(core::SettingsFileName), overlaid(stored, {"/r.gb", "-session", "/s", roms.toUtf8()}));
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    // The session's end while a message box is shown, one of each kind: the box goes, the
    // settings are saved as far as they can be, and the launcher ends with status 0, never by
    // an abort.
    void sessionEndDuringAMessageBox_data()
    {
        QTest::addColumn<QStringList>("commands"); // the last one shows the box
        QTest::addColumn<QString>("box");          // what the box says
        QTest::addColumn<bool>("saved");           // whether the end's own save can be made
        const QString tooLong = "options " + QString(130, 'x');
        QTest::newRow("a directory that cannot be read")
            << QStringList{"options -ended", "path missing"} << "Cannot read the directory" << true;
        QTest::newRow("dboy that cannot be started")
            << QStringList{"options -ended", "run"} << "Cannot start" << true;
        QTest::newRow("Close and Save refused") << QStringList{tooLong, "save"} << "cannot be saved" << false;
        QTest::newRow("Exit's question after a failed save")
            << QStringList{tooLong, "exit"} << "Exit without saving" << false;
    }
    void sessionEndDuringAMessageBox()
    {
        QFETCH(QStringList, commands);
        QFETCH(QString, box);
        QFETCH(bool, saved);
        testing::Sandbox sandbox;
        const QByteArray stored = busyFile({"/r.gb", "-stored", "/s", sandbox.path().toUtf8()});
        sandbox.writeFile(core::SettingsFileName, stored);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", QString::fromLocal8Bit(testing::searchPathWith(sandbox.makeDir("bin")))); // no dboy
        LauncherProcess launcher(sandbox.path(), {}, environment);
        QCOMPARE(boxesIn(launcher.until("started")), QStringList());
        launcher.run("hold");
        for (const QString &command : commands.mid(0, commands.size() - 1))
            launcher.run(command);
        launcher.send(commands.last());
        const QStringList shown = boxesIn(launcher.until("box "));
        QVERIFY2(shown.size() == 1 && shown[0].contains(box), qPrintable(shown.join(" / ")));
        ::kill(pid_t(launcher.processId()), SIGTERM);
        QCOMPARE(launcher.finish(), QString());
        QCOMPARE(sandbox.readFile(core::SettingsFileName),
                 saved ? overlaid(stored, {"/r.gb", "-ended", "/s", sandbox.path().toUtf8()}) : stored);
        QVERIFY(leftovers(sandbox.path()).isEmpty());
    }

    // A box of the start-up: the settings file cannot be used. The session's end then finds
    // nothing it could save, and the start-up ends with status 0.
    void sessionEndDuringAStartUpBox()
    {
        testing::Sandbox sandbox;
        sandbox.makeDir(core::SettingsFileName);
        LauncherProcess launcher(sandbox.path(), {"--hold"});
        const QStringList shown = boxesIn(launcher.until("box "));
        QVERIFY2(shown.size() == 1 && shown[0].contains("Cannot open"), qPrintable(shown.join(" / ")));
        ::kill(pid_t(launcher.processId()), SIGTERM);
        QCOMPARE(launcher.finish(), QString());
        QVERIFY(QFileInfo(sandbox.path(core::SettingsFileName)).isDir());
    }

    void linkedSettingsFile_data()
    {
        QTest::addColumn<QString>("link");  // what the settings file points to
        QTest::addColumn<bool>("existing"); // whether the file it leads to is there at the start
        QTest::newRow("relative link") << "real/settings.bin" << true;
        QTest::newRow("absolute link") << "/real/settings.bin" << true;
        QTest::newRow("link to a link") << "middle.INI" << true;
        QTest::newRow("dangling link") << "real/settings.bin" << false;
    }
    void linkedSettingsFile()
    {
        QFETCH(QString, link);
        QFETCH(bool, existing);
        testing::Sandbox box;
        box.makeDir("real");
        const QString target = box.path("real/settings.bin");
        const QByteArray old = busyFile({"/r.gb", "-old", "/s", ""});
        if (existing) {
            box.writeFile("real/settings.bin", old);
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        }
        if (link == "middle.INI")
            QVERIFY(QFile::link("real/settings.bin", box.path("middle.INI")));
        const QString pointsTo = link.startsWith('/') ? box.path() + link : link;
        QVERIFY(QFile::link(pointsTo, box.path(core::SettingsFileName)));
        const mode_t mode = existing ? 0604 : 0;

        ui::Forms &forms = box.start();
        QVERIFY(box.messages.shown.isEmpty());
        QCOMPARE(forms.txtCommand().Text(), existing ? QStringLiteral("-old") : QString());
        const mode_t kept = modeOf(target);
        QVERIFY(!existing || kept == mode);
        for (const char *options : {"-first", "-again"}) { // the second through the new file
            forms.txtCommand().setText(options);
            forms.mainForm().SaveRecord();
            QCOMPARE(QFile::symLinkTarget(box.path(core::SettingsFileName)),
                     link == "middle.INI" ? box.path("middle.INI") : target);
            QCOMPARE(box.readFile("real/settings.bin").mid(testing::recordAt(2), 2 + qstrlen(options)), record(options));
            QCOMPARE(modeOf(target), kept);
        }
        if (existing) // the rest as it was
            QCOMPARE(box.readFile("real/settings.bin"), overlaid(old, {"/r.gb", "-again", "/s", box.path().toUtf8()}));
        QVERIFY(leftovers(box.path()).isEmpty() && leftovers(box.path("real")).isEmpty());
        QCOMPARE(box.start().txtCommand().Text(), QStringLiteral("-again"));
    }
};

QTEST_MAIN(TestSavesPosix)
#include "tst_saves_posix.moc"
