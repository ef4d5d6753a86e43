// Saves of the settings file are all or nothing, and one launcher writes it: saves failing at
// each change they make, a file-size limit, launchers killed while saving, two launchers in
// one folder, files that cannot be written, linked files, and the question asked at Exit.

#include "support/Sandbox.h"

#include <core/Launcher.h>
#include <host/controls/SimpleControls.h>
#include <host/os/Platform.h>
#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#ifndef Q_OS_WIN
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

using testing::record;
using testing::settingsFile;

namespace {

// `file` with each text written over its record, as a save leaves it.
QByteArray overlaid(QByteArray file, const QList<QByteArray> &texts)
{
    for (qsizetype n = 0; n < texts.size(); ++n) {
        const QByteArray one = record(texts[n]);
        const qsizetype at = n * host::RecordLength;
        if (file.size() < at + one.size())
            file.resize(at + one.size(), '\0');
        file.replace(at, one.size(), one);
    }
    return file;
}

// A file a save must keep byte for byte outside the texts: filler that is not zeros, and bytes
// after record 4.
QByteArray busyFile(const QList<QByteArray> &texts)
{
    return overlaid(QByteArray(4 * host::RecordLength + 40, '\x5a'), texts);
}

// What a save in progress leaves beside the file it replaces.
QStringList leftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".*.new")}, QDir::Files | QDir::Hidden | QDir::System);
}

#ifndef Q_OS_WIN
struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Where this process's open descriptors lead.
QStringList openFileNames()
{
    QStringList names;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target);
        if (n > 0)
            names.append(QFile::decodeName(QByteArray(target, n)));
    }
    return names;
}
#endif

// A launcher in a process of its own (tests/support/launcher_process.cpp), driven by commands.
class LauncherProcess {
public:
    explicit LauncherProcess(const QString &dir, const QStringList &arguments = {})
    {
        m_process.setWorkingDirectory(dir);
        m_process.setProgram(QStringLiteral(PALVANE_TEST_LAUNCHER));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~LauncherProcess()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

    // What it wrote up to the first line that starts with `last`, that line included; the
    // last line is "timed out" when none came.
    QStringList until(const QString &last, int ms = 60000)
    {
        QStringList lines;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (m_buffer.contains('\n')) {
                const qsizetype end = m_buffer.indexOf('\n');
                // Text written on Windows ends its lines in "\r\n".
                lines.append(QString::fromUtf8(m_buffer.left(end)).remove(QLatin1Char('\r')));
                m_buffer.remove(0, end + 1);
                if (lines.last().startsWith(last))
                    return lines;
            }
            const qint64 left = ms - clock.elapsed();
            if (left <= 0 || (!m_process.waitForReadyRead(int(left)) && m_process.state() == QProcess::NotRunning
                              && m_process.bytesAvailable() == 0)) {
                lines.append(QStringLiteral("timed out"));
                return lines;
            }
            m_buffer += m_process.readAllStandardOutput();
        }
    }
    void send(const QString &command) { m_process.write((command + QLatin1Char('\n')).toUtf8()); }
    QStringList run(const QString &command)
    {
        send(command);
        return until(QStringLiteral("done"));
    }
#ifndef Q_OS_WIN
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
#endif
    void kill()
    {
        m_process.kill(); // SIGKILL, or TerminateProcess on Windows
        m_process.waitForFinished(30000);
    }
    // Ends it as the end of its input does. Empty when it left of its own accord with status 0,
    // else how it ended.
    QString finish()
    {
        m_process.closeWriteChannel();
        // It may have ended already (Exit ends it), and waiting then fails at once.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(60000))
            return QStringLiteral("still running after a minute: ") + m_process.errorString();
        if (m_process.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("crashed: ") + m_process.errorString();
        return m_process.exitCode() == 0 ? QString() : QStringLiteral("status %1").arg(m_process.exitCode());
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
};

QStringList boxesIn(const QStringList &lines)
{
    QStringList boxes;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("box ")))
            boxes.append(line.mid(4));
    return boxes;
}

const QString ExitQuestion = QStringLiteral("%1 ").arg(host::vbYesNo + host::vbQuestion + host::vbDefaultButton2);
const QString Warning = QStringLiteral("%1 ").arg(host::vbExclamation);

} // namespace

class TestSaves : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveFailingAtEachChange_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("I/O error") << EIO;
        QTest::newRow("disk full") << ENOSPC;
    }
    // On Windows the parts about the file's POSIX mode and the files the process holds open (read
    // from /proc) are left out.
    void saveFailingAtEachChange()
    {
        QFETCH(int, error);
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        const QByteArray old = busyFile({"/old/long/rom.gb", "-old -options", "/old/shots", roms.toUtf8()});
        box.writeFile(core::SettingsFileName, old);
#ifndef Q_OS_WIN
        QVERIFY(QFile::setPermissions(box.path(core::SettingsFileName), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
#endif
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        const host::Integer fileNum = main.launcher().state().intFileNum;
        main.launcher().state().strRomPath = QStringLiteral("/n.gb");
        forms.txtCommand().setText(QStringLiteral("-n"));
        forms.txtScreen().setText(QString());
        const QByteArray saved = overlaid(old, {"/n.gb", "-n", "", roms.toUtf8()});

        int keptOld = 0;
        int madeNew = 0;
        bool done = false;
        for (int nth = 1; nth <= 20 && !done; ++nth) {
            QString said;
            {
                host::ScopedDiskFault fault(nth, error);
                try {
                    main.SaveRecord();
                    done = true;
                } catch (const host::RuntimeError &failure) {
                    said = failure.description();
                }
            }
            const QString at = QStringLiteral("change %1: ").arg(nth);
#ifndef Q_OS_WIN
            QCOMPARE(modeOf(box.path(core::SettingsFileName)), mode_t(0640));
#endif
            QVERIFY2(leftovers(box.path()).isEmpty(), qPrintable(at + leftovers(box.path()).join(", ")));
            if (done)
                break;
            QVERIFY2(said.contains(box.path(core::SettingsFileName)) && said.contains(QString::fromLocal8Bit(std::strerror(error))),
                     qPrintable(at + said));
            const QByteArray now = box.readFile(core::SettingsFileName);
            if (now == old) {
                QVERIFY2(madeNew == 0, qPrintable(at + "the old file came back"));
                QCOMPARE(host::Get(fileNum, 2), QStringLiteral("-old -options")); // reads agree with the file
                ++keptOld;
            } else {
                // Only the flush of the rename itself comes after it.
                QCOMPARE(now, saved);
                QVERIFY2(said.contains(QStringLiteral("could not confirm")), qPrintable(at + said));
                ++madeNew;
            }
        }
        QVERIFY(done);
        // Creating, writing, its permissions, its flush and the rename, then the folder's flush.
        QVERIFY2(keptOld >= 5 && madeNew == 1, qPrintable(QStringLiteral("%1 old, %2 new").arg(keptOld).arg(madeNew)));
        QCOMPARE(box.readFile(core::SettingsFileName), saved);
        QCOMPARE(host::Get(fileNum, 1), QStringLiteral("/n.gb"));
#ifndef Q_OS_WIN
        // The file number holds the new file; nothing holds a replaced one.
        const QStringList open = openFileNames();
        QVERIFY2(open.contains(box.path(core::SettingsFileName)), qPrintable(open.join(", ")));
        QVERIFY2(open.filter(QStringLiteral("(deleted)")).isEmpty(), qPrintable(open.join(", ")));
#endif
    }

    void fileSizeLimitFailsTheSave()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE)");
#else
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
        QVERIFY2(boxesIn(exiting).size() == 1 && boxesIn(exiting)[0].startsWith(ExitQuestion)
                     && !exiting.contains("ended"),
                 qPrintable(exiting.join(" / ")));
        QCOMPARE(launcher.finish(), QString()); // alive until its input ended, not killed by the limit
        QCOMPARE(box.readFile(core::SettingsFileName), old);
        QVERIFY(leftovers(box.path()).isEmpty());
#endif
    }

    void killedWhileSavingLeavesOneWholeFile()
    {
        testing::Sandbox box;
        // Texts of one length, so that each save leaves one of three files.
        const QByteArray initial = busyFile({"/r.gb", "-init", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, initial);
        const QByteArray first = overlaid(initial, {"/r.gb", "-aaaa", "/s", box.path().toUtf8()});
        const QByteArray second = overlaid(initial, {"/r.gb", "-bbbb", "/s", box.path().toUtf8()});

        QMap<QString, int> seen;
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        for (; kills < 40 && (kills < 8 || clock.elapsed() < 30000); ++kills) {
            LauncherProcess launcher(box.path());
            launcher.send("loop -aaaa -bbbb");
            QCOMPARE(launcher.until("looping").last(), QStringLiteral("looping"));
            QThread::usleep(QRandomGenerator::global()->bounded(20000));
            launcher.kill();
            const QByteArray now = box.readFile(core::SettingsFileName);
            QVERIFY2(now == initial || now == first || now == second,
                     qPrintable(QStringLiteral("after kill %1: %2").arg(kills).arg(QString::fromLatin1(now.toHex()))));
            ++seen[now == first ? "first" : now == second ? "second" : "initial"];
            seen["left a new file"] += leftovers(box.path()).isEmpty() ? 0 : 1;
        }
        qInfo() << kills << "kills:" << seen;
        // The next launcher to hold the file clears what a killed save left.
        box.start();
        QVERIFY(leftovers(box.path()).isEmpty());
    }

    void twoLaunchersInOneFolder()
    {
        testing::Sandbox box;
        box.writeFile(core::SettingsFileName, settingsFile({"/r.gb", "-stored", "", box.path().toUtf8()}));
        LauncherProcess first(box.path());
        QCOMPARE(boxesIn(first.until("started")), QStringList());
        LauncherProcess second(box.path());
        const QStringList said = boxesIn(second.until("started"));
        QVERIFY2(said.size() == 1 && said[0].startsWith(Warning) && said[0].contains("Another launcher")
                     && said[0].contains(box.path(core::SettingsFileName)),
                 qPrintable(said.join(" / ")));
        QVERIFY(second.run("values").contains("values /r.gb|-stored||" + box.path())); // read and shown

        second.run("options -second");
        const QStringList refused = boxesIn(second.run("save"));
        QVERIFY2(refused.size() == 1 && refused[0].contains("Another launcher"), qPrintable(refused.join(" / ")));
        first.run("options -first");
        QCOMPARE(boxesIn(first.run("save")), QStringList());
        const QByteArray saved = box.readFile(core::SettingsFileName);
        QCOMPARE(saved.mid(testing::recordAt(2), 2 + 6), record("-first"));

        // Its Exit asks; No keeps it running, Yes ends it without touching the file.
        QStringList exiting = second.run("exit");
        QVERIFY2(boxesIn(exiting).size() == 1 && boxesIn(exiting)[0].startsWith(ExitQuestion)
                     && boxesIn(exiting)[0].contains("Another launcher") && !exiting.contains("ended"),
                 qPrintable(exiting.join(" / ")));
        second.run("answer yes");
        QVERIFY(second.run("exit").contains("ended"));
        QCOMPARE(second.finish(), QString());
        QCOMPARE(box.readFile(core::SettingsFileName), saved);

        // The lock goes with its holder, however that ends.
        first.kill();
        LauncherProcess third(box.path());
        QCOMPARE(boxesIn(third.until("started")), QStringList());
        QVERIFY(third.run("exit").contains("ended"));
        QCOMPARE(third.finish(), QString());
    }

    void fileThatCannotBeWritten_data()
    {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("othersOnly"); // the fault needs the file to belong to another user
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << 0444 << 0777 << false << "Permission denied";
        QTest::newRow("another user's file") << 0644 << 0777 << true << "Permission denied";
        QTest::newRow("read-only file in a read-only folder") << 0444 << 0555 << false << "Permission denied";
    }
    void fileThatCannotBeWritten()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, othersOnly);
        QFETCH(QString, reason);
#ifdef Q_OS_WIN
        // A file's read-only mark is all of its mode that Windows has.
        if (othersOnly || folderMode != 0777)
            QSKIP("made with another user (setuid) or a folder's POSIX mode, which Windows does not have");
        const bool root = false;
#else
        const bool root = ::geteuid() == 0;
#endif
        if (othersOnly && !root)
            QSKIP("a file of another user needs root to make it");
        testing::Sandbox box;
        const QByteArray stored = settingsFile({"/r.gb", "-stored", "/s", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
#ifdef Q_OS_WIN
        QVERIFY(QFile::setPermissions(box.path(core::SettingsFileName), QFile::ReadOwner | QFile::ReadUser));
        // The system's own words, as any program that opens the file for writing is told them.
        QFile probe(box.path(core::SettingsFileName));
        if (probe.open(QIODevice::ReadWrite))
            QSKIP("the read-only mark does not keep this process from writing here (Wine keeps it as "
                  "the POSIX mode, which root passes)");
        reason = probe.errorString().trimmed();
#else
        QFETCH(int, fileMode);
        QCOMPARE(::chmod(QFile::encodeName(box.path(core::SettingsFileName)).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(box.path()).constData(), mode_t(folderMode)), 0);
#endif
        {
            // Root writes whatever the permissions say, so the launcher runs as nobody there.
            LauncherProcess launcher(box.path(), root ? QStringList{"--as-user", "65534"} : QStringList());
            const QStringList said = boxesIn(launcher.until("started"));
            QVERIFY2(said.size() == 1 && said[0].startsWith(Warning) && said[0].contains(box.path(core::SettingsFileName))
                         && said[0].contains(reason) && said[0].contains("changes made here cannot be saved"),
                     qPrintable(said.join(" / ")));
            QVERIFY(launcher.run("values").contains("values /r.gb|-stored|/s|" + box.path()));
            launcher.run("options -changed");
            const QStringList saving = boxesIn(launcher.run("save"));
            QVERIFY2(saving.size() == 1 && saving[0].contains(reason), qPrintable(saving.join(" / ")));
            const QStringList exiting = launcher.run("exit");
            QVERIFY2(boxesIn(exiting).size() == 1 && boxesIn(exiting)[0].startsWith(ExitQuestion) && !exiting.contains("ended"),
                     qPrintable(exiting.join(" / ")));
            QCOMPARE(launcher.finish(), QString());
        }
#ifndef Q_OS_WIN
        ::chmod(QFile::encodeName(box.path()).constData(), 0700);
#endif
        QCOMPARE(box.readFile(core::SettingsFileName), stored);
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
#ifdef Q_OS_WIN
        QSKIP("hard links, owners and a folder's mode are POSIX matters here");
#else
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
#endif
    }

    // In place, a failure at any change leaves the old bytes, or the new ones with the flush
    // unconfirmed; never a mix.
    void inPlaceSaveFailingAtEachChange()
    {
#ifdef Q_OS_WIN
        QSKIP("made with a hard link, which the test makes the POSIX way");
#else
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
#endif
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
#ifdef Q_OS_WIN
        QSKIP("the volume is a tmpfs mounted for the test");
#else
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
#endif
    }

    // The end of the desktop session, by a real signal to a launcher that has moved to another
    // folder: the settings are saved as Exit saves them, nothing is asked, and it ends.
    void sessionEndSaves_data()
    {
        QTest::addColumn<QList<int>>("sent");
#ifndef Q_OS_WIN
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
        QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
        QTest::newRow("SIGINT") << QList<int>{SIGINT};
        QTest::newRow("a second signal while saving") << QList<int>{SIGTERM, SIGTERM, SIGINT};
#endif
    }
    void sessionEndSaves()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no such signals; its session's end is Qt's commit-data request");
#else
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
            launcher.signal(number);
        const QStringList ending = launcher.until("ended");
        QCOMPARE(ending.last(), QStringLiteral("ended"));
        QCOMPARE(boxesIn(ending), QStringList());
        QCOMPARE(launcher.finish(), QString());
        QCOMPARE(box.readFile(core::SettingsFileName), overlaid(stored, {"/r.gb", "-session", "/s", roms.toUtf8()}));
        QVERIFY(leftovers(box.path()).isEmpty());
#endif
    }

    // Whether a save can be made is asked when it is made: a program that holds the file
    // without letting others write it fails only the saves made meanwhile.
    void sharingLockTakenAndReleased()
    {
#ifndef Q_OS_WIN
        QSKIP("a sharing lock is a Windows matter: POSIX opens share everything");
#else
        testing::Sandbox box;
        const QByteArray stored = settingsFile({"/r.gb", "-stored", "", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        const QString ini = box.path(core::SettingsFileName);
        HANDLE held = CreateFileW(reinterpret_cast<const wchar_t *>(ini.utf16()), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        LauncherProcess launcher(box.path());
        QCOMPARE(boxesIn(launcher.until("started")), QStringList());
        launcher.run("options -changed");
        const QStringList refused = boxesIn(launcher.run("save"));
        QVERIFY2(refused.size() == 1 && refused[0].contains("another program"), qPrintable(refused.join(" / ")));
        CloseHandle(held);
        QCOMPARE(box.readFile(core::SettingsFileName), stored);
        QCOMPARE(boxesIn(launcher.run("save")), QStringList());
        QVERIFY(launcher.run("exit").contains("ended"));
        QCOMPARE(launcher.finish(), QString());
        QCOMPARE(box.readFile(core::SettingsFileName).mid(testing::recordAt(2), 2 + 8), record("-changed"));
#endif
    }

    // The read-only mark, set before the run or during it, keeps every save out; a save keeps
    // the file's other marks.
    void readOnlyMark()
    {
#ifndef Q_OS_WIN
        QSKIP("the read-only mark is a Windows attribute; a POSIX mode is tested above");
#else
        testing::Sandbox box;
        const QByteArray stored = settingsFile({"/r.gb", "-stored", "", box.path().toUtf8()});
        box.writeFile(core::SettingsFileName, stored);
        const QString ini = box.path(core::SettingsFileName);
        const auto wideIni = reinterpret_cast<const wchar_t *>(ini.utf16());
        QVERIFY(SetFileAttributesW(wideIni, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
        {
            LauncherProcess launcher(box.path());
            QCOMPARE(boxesIn(launcher.until("started")), QStringList());
            launcher.run("options -saved");
            QCOMPARE(boxesIn(launcher.run("save")), QStringList());
            QCOMPARE(GetFileAttributesW(wideIni) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY),
                     DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
            QVERIFY(SetFileAttributesW(wideIni, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
            launcher.run("options -during");
            const QStringList refused = boxesIn(launcher.run("save"));
            QVERIFY2(refused.size() == 1 && refused[0].contains("marked read-only"), qPrintable(refused.join(" / ")));
            launcher.run("answer yes");
            QVERIFY(launcher.run("exit").contains("ended"));
            QCOMPARE(launcher.finish(), QString());
        }
        QCOMPARE(GetFileAttributesW(wideIni) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE),
                 DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        const QByteArray saved = box.readFile(core::SettingsFileName);
        QCOMPARE(saved.mid(testing::recordAt(2), 2 + 6), record("-saved"));
        {
            // Marked at the start: said at once, and never written.
            LauncherProcess launcher(box.path());
            const QStringList said = boxesIn(launcher.until("started"));
            QVERIFY2(said.size() == 1 && said[0].startsWith(Warning), qPrintable(said.join(" / ")));
            launcher.run("answer yes");
            QVERIFY(launcher.run("exit").contains("ended"));
            QCOMPARE(launcher.finish(), QString());
        }
        QCOMPARE(box.readFile(core::SettingsFileName), saved);
        SetFileAttributesW(wideIni, FILE_ATTRIBUTE_NORMAL);
#endif
    }

    void linkedSettingsFile_data()
    {
        QTest::addColumn<QString>("link");  // what Gameboy.INI points to
        QTest::addColumn<bool>("existing"); // whether the file it leads to is there at the start
        QTest::newRow("relative link") << "real/settings.bin" << true;
        QTest::newRow("absolute link") << "/real/settings.bin" << true;
        QTest::newRow("link to a link") << "middle.INI" << true;
        QTest::newRow("dangling link") << "real/settings.bin" << false;
    }
    void linkedSettingsFile()
    {
#ifdef Q_OS_WIN
        QSKIP("the mode a linked file keeps is a POSIX mode, and Windows makes symbolic links only with a privilege");
#else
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
#endif
    }

    void questionAnswersNoUnlessAsked_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("defaultButton");
        const int exitQuestion = host::vbYesNo + host::vbQuestion + host::vbDefaultButton2;
        QTest::newRow("Enter on the Exit question") << exitQuestion << int(Qt::Key_Return) << int(host::vbNo) << "No";
        QTest::newRow("Escape on the Exit question") << exitQuestion << int(Qt::Key_Escape) << int(host::vbNo) << "No";
        QTest::newRow("Escape on any Yes/No question") << int(host::vbYesNo) << int(Qt::Key_Escape) << int(host::vbNo) << "Yes";
        QTest::newRow("Enter where Yes is the default") << int(host::vbYesNo) << int(Qt::Key_Return) << int(host::vbYes) << "Yes";
    }
    void questionAnswersNoUnlessAsked()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        QFETCH(int, answer);
        QFETCH(QString, defaultButton);
        QString shownDefault;
        QTimer timer;
        connect(&timer, &QTimer::timeout, &timer, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer.stop();
            shownDefault = box->defaultButton() ? box->defaultButton()->text().remove('&') : QString();
            QTest::keyClick(box, Qt::Key(key));
        });
        timer.start(10);
        QCOMPARE(host::realMessageBoxes().show(QStringLiteral("Exit without saving the settings?"), style,
                                               QStringLiteral("Palvane")),
                 answer);
        QCOMPARE(shownDefault, defaultButton);
    }

    void exitQuestionOnARealBoxKeepsRunning()
    {
        testing::Sandbox box;
        const QByteArray before = settingsFile({"/a.gb", "-a", "/s", ""});
        box.writeFile(core::SettingsFileName, before);
        ui::Forms &forms = box.start();
        forms.txtCommand().setText(QString(200, 'x'));
        QTimer timer;
        QString asked;
        connect(&timer, &QTimer::timeout, &timer, [&] {
            auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!question || !question->isVisible())
                return;
            timer.stop();
            asked = question->text();
            QTest::keyClick(question, Qt::Key_Return); // a stray Enter
        });
        timer.start(10);
        box.messages.passTo = &host::realMessageBoxes();
        QTest::mouseClick(forms.mainForm().cmdExit, Qt::LeftButton);
        box.messages.passTo = nullptr;
        QVERIFY2(asked.contains(QStringLiteral("Exit without saving the settings?")), qPrintable(asked));
        QVERIFY(!box.program.hasEnded());
        QCOMPARE(box.readFile(core::SettingsFileName), before);
    }
};

QTEST_MAIN(TestSaves)
#include "tst_saves.moc"
