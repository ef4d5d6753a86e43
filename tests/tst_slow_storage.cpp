// Directories on storage that stalls, fails halfway or changes while it is read, through a
// real FUSE file system: one read per visit, lists that always agree, a window that stays
// alive and a read that the user can give up.

#include "support/Saves.h"
#include "support/ShareCase.h"

#include <core/Launcher.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/listing/DirectoryReader.h>
#include <ui/frmMain.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>
#include <optional>

namespace {

// Every case ends well within this, or fails: nothing here may hang the suite.
constexpr int CaseSeconds = 60;
// The progress window shows after half a second; this bound leaves room for a loaded machine
// and a sanitizer build, and still tells a window that shows from one that never does.
constexpr qint64 ShownWithinMs = 3000;

QStringList shown(host::FileListBox &list)
{
    QStringList names;
    for (int i = 0; i < list.ListCount(); ++i)
        names << list.List(i);
    return names;
}

QString messages(const testing::Sandbox &box)
{
    QStringList prompts;
    for (const testing::ShownMessage &message : box.messages.shown)
        prompts << message.prompt;
    return prompts.join(QLatin1String(" / "));
}

// Opens an entry of the directory list as Enter does.
void openEntry(host::DirListBox &list, const QString &path)
{
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.List(row) == path) {
            list.setCurrentIndex(list.model()->index(row, 0));
            QTest::keyClick(&list, Qt::Key_Return);
            return;
        }
    }
    qFatal("no entry %s in the directory list", qPrintable(path));
}

QProgressDialog *progressWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("storageWait") && widget->isVisible())
            return qobject_cast<QProgressDialog *>(widget);
    return nullptr;
}

// Runs inside the wait of a read: notes when the progress window shows and what it says, tries
// what a user might meanwhile, then gives the read up as the user would.
class ProgressWatcher {
public:
    enum Answer { CancelButton, Escape, CloseBox };

    explicit ProgressWatcher(Answer answer, std::function<void()> meanwhile = {})
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, answer, meanwhile] {
            QProgressDialog *dialog = progressWindow();
            if (!dialog)
                return;
            m_timer.stop();
            shownAfterMs = m_clock.elapsed();
            const QCursor *cursor = QApplication::overrideCursor();
            busyCursor = cursor && cursor->shape() == Qt::BusyCursor;
            modal = dialog->windowModality() == Qt::ApplicationModal;
            if (meanwhile)
                meanwhile();
            // Long enough for the count to move where names are coming in.
            QTest::qWait(200);
            text = dialog->labelText();
            switch (answer) {
            case CancelButton: {
                QPushButton *button = dialog->findChild<QPushButton *>();
                cancelText = button ? button->text() : QString();
                if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
            case Escape:
                dialog->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case CloseBox:
                dialog->close();
                break;
            }
        });
        m_timer.start(20);
    }

    qint64 shownAfterMs = -1;
    bool busyCursor = false;
    bool modal = false;
    QString text;
    QString cancelText;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// The calls of `calls` made on the entries of `directory` rather than on it.
QStringList callsOnEntries(const QStringList &calls, const QString &directory)
{
    QStringList onEntries;
    for (const QString &call : calls)
        if (call.section(QLatin1Char(' '), 1).startsWith(directory + QLatin1Char('/')))
            onEntries << call;
    return onEntries;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifndef Q_OS_WIN
// The state of a process's first thread as the kernel shows it ('S' sleeping, 'Z' ended and
// not yet reaped), or 0 once it is gone.
char threadState(qint64 pid)
{
    const QByteArray stat = contentOf(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(") ");
    return end < 0 || end + 2 >= stat.size() ? 0 : stat.at(end + 2);
}
#endif

} // namespace

class TestSlowStorage : public QObject {
    Q_OBJECT

private:
    // The share of every case, at fs/mnt of its sandbox: "top.gb", "roms" with "a.gb", "b.gb",
    // "c.txt" and the folder "sub", and "other" with "a.gb" and "z.gb".
    std::optional<testing::ShareCase> m_share;

    // Enough names in "other" that the first of the directory's reads brings only a part of them.
    void fillOther()
    {
        for (int i = 0; i < 400; ++i)
            m_share->writeFile(QStringLiteral("other/rom%1.gb").arg(i, 3, 10, QLatin1Char('0')));
    }

    // The settings file of the cases that start on the share, in its folder "start"; its bytes.
    QByteArray writeOldSettings()
    {
        return m_share->writeSettings(QStringLiteral("start"),
                                      {"/old.gb", "-old", "", testing::stored(m_share->box.path())});
    }

private Q_SLOTS:
    // Every case on a share of its own, and skipped where none can be mounted.
    void init()
    {
        m_share.emplace(CaseSeconds);
        if (!m_share->whyNotMounted().isEmpty())
            QSKIP(qPrintable(m_share->whyNotMounted()));
        for (const char *name : {"top.gb", "roms/a.gb", "roms/b.gb", "roms/c.txt", "other/a.gb", "other/z.gb"})
            m_share->writeFile(QString::fromLatin1(name));
        QDir().mkpath(m_share->fs.backing(QStringLiteral("roms/sub")));
    }

    void cleanup()
    {
        m_share.reset();
    }

    // A visit opens the directory once and reads it; with the types in the directory, no entry
    // is examined. The file list shows that same read, so a second read that would have failed
    // is never made, and the ROM is a name read from the directory the list shows.
    void oneReadPerVisit()
    {
        testing::ShareCase &share = *m_share;
        ui::frmMain &main = share.start();
        QVERIFY(share.show());
        testing::StallFs &fs = share.fs;
        share.box.program.runEvent([&] { main.dirDirectory->setPath(fs.mounted()); });
        QCoreApplication::processEvents();
        fs.takeCalls();

        // Every opening of the directory after the first one fails.
        fs.setRule("fail opendir 2");
        openEntry(*main.dirDirectory, fs.mounted(QStringLiteral("roms")));
        const QStringList calls = fs.takeCalls();
        qInfo("calls of one visit: %s", qPrintable(calls.join(QLatin1String(", "))));
        QCOMPARE(messages(share.box), QString());
        QCOMPARE(main.dirDirectory->Path(), fs.mounted(QStringLiteral("roms")));
        QCOMPARE(main.filFiles->Path(), fs.mounted(QStringLiteral("roms")));
        QCOMPARE(shown(*main.filFiles), (QStringList{"a.gb", "b.gb"}));
        QCOMPARE(testing::StallFs::count(calls, QStringLiteral("opendir")), 1);
        QCOMPARE(callsOnEntries(calls, QStringLiteral("/roms")), QStringList());

        testing::clickFile(*main.filFiles, QStringLiteral("b.gb"));
        QCOMPARE(main.launcher().state().strRomPath, fs.mounted(QStringLiteral("roms/b.gb")));

        // A visit that fails moves neither list: the ROM chosen next is still one of theirs.
        QCoreApplication::processEvents();
        fs.setRule("fail opendir 1");
        openEntry(*main.dirDirectory, fs.mounted(QStringLiteral("roms/sub")));
        QVERIFY2(messages(share.box).contains(QLatin1String("roms/sub")), qPrintable(messages(share.box)));
        QCOMPARE(main.dirDirectory->Path(), fs.mounted(QStringLiteral("roms")));
        QCOMPARE(main.filFiles->Path(), fs.mounted(QStringLiteral("roms")));
        QCOMPARE(shown(*main.filFiles), (QStringList{"a.gb", "b.gb"}));
        fs.setRule("");
        testing::clickFile(*main.filFiles, QStringLiteral("a.gb"));
        QCOMPARE(main.launcher().state().strRomPath, fs.mounted(QStringLiteral("roms/a.gb")));
    }

    // A start-up whose stored directory is on the file system opens it once.
    void startUpReadsTheStoredDirectoryOnce()
    {
        testing::ShareCase &share = *m_share;
        const QString roms = share.fs.mounted(QStringLiteral("roms"));
        share.box.writeFile(core::SettingsFileName,
                            testing::settingsFile({"", "", "", testing::stored(roms)}));
        ui::frmMain &main = share.start();
        const QStringList calls = share.fs.takeCalls();
        qInfo("calls of one start-up: %s", qPrintable(calls.join(QLatin1String(", "))));
        QCOMPARE(main.dirDirectory->Path(), roms);
        QCOMPARE(shown(*main.filFiles), (QStringList{"a.gb", "b.gb"}));
        QCOMPARE(testing::StallFs::count(calls, QStringLiteral("opendir")), 1);
        QCOMPARE(callsOnEntries(calls, QStringLiteral("/roms")), QStringList());
    }

    // A read started ahead, as the start-up starts the stored directory's while the window is
    // built, goes to the file system at once and is the event's one read of that directory
    // when the event asks for it. Once the event is over it is given up: the next event reads
    // anew and sees what changed.
    void aReadAheadIsTheEventsRead()
    {
        testing::ShareCase &share = *m_share;
        const QString roms = share.fs.mounted(QStringLiteral("roms"));
        host::DirectoryReader reader(share.box.program.waits(), nullptr);
        share.fs.takeCalls();
        QStringList calls;
        reader.readAhead(roms);
        // Without the event loop, which would end the event: the read goes on by itself.
        QElapsedTimer waited;
        waited.start();
        while (testing::StallFs::count(calls, QStringLiteral("releasedir")) == 0 && waited.elapsed() < 10'000) {
            QThread::msleep(10);
            calls += share.fs.takeCalls();
        }
        QCOMPARE(testing::StallFs::count(calls, QStringLiteral("opendir")), 1);
        QCOMPARE(reader.files(roms, QStringLiteral("*.*")).toStringList(), (QStringList{"a.gb", "b.gb", "c.txt"}));
        QCOMPARE(reader.files(roms, QStringLiteral("*.gb")).toStringList(), (QStringList{"a.gb", "b.gb"}));
        QCOMPARE(reader.subdirectories(roms), QStringList{"sub"});
        calls += share.fs.takeCalls();
        QCOMPARE(testing::StallFs::count(calls, QStringLiteral("opendir")), 1);
        QCOMPARE(reader.reads(), 1);

        reader.readAhead(roms);
        QCoreApplication::processEvents();
        QFile added(share.fs.backing(QStringLiteral("roms/added.gb")));
        QVERIFY(added.open(QIODevice::WriteOnly));
        added.close();
        QCOMPARE(reader.files(roms, QStringLiteral("*.gb")).toStringList(), (QStringList{"a.gb", "added.gb", "b.gb"}));
        QCOMPARE(reader.reads(), 2);
    }

    void stalledVisitIsGivenUp_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Cancel") << int(ProgressWatcher::CancelButton);
        QTest::newRow("Escape") << int(ProgressWatcher::Escape);
        QTest::newRow("close box") << int(ProgressWatcher::CloseBox);
    }

    // A visit that stalls halfway shows, after about half a second, a busy cursor and a modal
    // window counting the names read; a click elsewhere runs nothing meanwhile. Giving the
    // read up fails the visit as a failed read does, and Exit then ends the program at once,
    // although the read's thread is still held by the file system.
    void stalledVisitIsGivenUp()
    {
        QFETCH(int, answer);
        testing::ShareCase &share = *m_share;
        fillOther();
        ui::frmMain &main = share.start();
        QVERIFY(share.show());
        testing::StallFs &fs = share.fs;
        share.box.program.runEvent([&] { main.dirDirectory->setPath(fs.mounted()); });
        QCoreApplication::processEvents();
        const QString romBefore = main.launcher().state().strRomPath;

        fs.setRule("stall readdir 2");
        ProgressWatcher watcher(ProgressWatcher::Answer(answer), [&] {
            // As the window system delivers a click, where a modal window can refuse it.
            const QModelIndex entry = main.filFiles->model()->index(0, 0);
            const QPoint at = main.filFiles->viewport()->mapTo(&main, main.filFiles->visualRect(entry).center());
            QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, at);
        });
        QElapsedTimer clock;
        clock.start();
        openEntry(*main.dirDirectory, fs.mounted(QStringLiteral("other")));
        const qint64 waited = clock.elapsed();

        QVERIFY2(watcher.shownAfterMs >= 400 && watcher.shownAfterMs < ShownWithinMs,
                 qPrintable(QString::number(watcher.shownAfterMs)));
        QVERIFY(watcher.busyCursor);
        QVERIFY(watcher.modal);
        QVERIFY2(watcher.text.contains(fs.mounted(QStringLiteral("other"))), qPrintable(watcher.text));
        QVERIFY2(!watcher.text.contains(QLatin1String("\n0 names")), qPrintable(watcher.text));
        if (answer == ProgressWatcher::CancelButton)
            QCOMPARE(watcher.cancelText, QStringLiteral("Cancel"));
        QVERIFY2(waited < 5000, qPrintable(QString::number(waited)));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(progressWindow(), nullptr);

        QVERIFY2(messages(share.box).contains(QLatin1String("cancelled")), qPrintable(messages(share.box)));
        QCOMPARE(main.dirDirectory->Path(), fs.mounted());
        QCOMPARE(shown(*main.filFiles), QStringList{"top.gb"});
        QCOMPARE(main.launcher().state().strRomPath, romBefore);

        // The read's thread is still stalled in the file system; Exit does not wait for it.
        clock.restart();
        share.box.program.runEvent([&] { main.launcher().cmdExit_Click(); });
        QVERIFY(share.box.program.hasEnded());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // The session's end while a visit waits saves as Exit does and ends the program there:
    // the visit's handler does not go on once the read is given up (no message, no move), and
    // the process need not wait for the read's thread, which the file system still holds.
    void sessionEndDuringAWait()
    {
        testing::ShareCase &share = *m_share;
        fillOther();
        ui::frmMain &main = share.start();
        QVERIFY(share.show());
        testing::StallFs &fs = share.fs;
        share.box.program.runEvent([&] { main.dirDirectory->setPath(fs.mounted()); });
        QCoreApplication::processEvents();

        fs.setRule("stall readdir 2");
        bool handlerWentOn = false;
        ProgressWatcher watcher(ProgressWatcher::CloseBox, [&] {
            share.box.program.runEvent([&] { main.launcher().endSession(); });
        });
        share.box.program.runEvent([&] {
            main.dirDirectory->setPath(fs.mounted(QStringLiteral("other")));
            handlerWentOn = true;
        });
        QVERIFY(watcher.shownAfterMs >= 0);
        QVERIFY(share.box.program.hasEnded());
        QVERIFY(!handlerWentOn);
        QCOMPARE(messages(share.box), QString());
        QVERIFY(!main.isVisible());
        const QByteArray stored = testing::stored(fs.mounted());
        QCOMPARE(share.box.readFile(core::SettingsFileName).mid(testing::recordAt(4), 2 + stored.size()),
                 testing::settingsFile({stored}).left(2 + stored.size()));
        fs.setRule("");
    }

    // The same in a launcher of its own, by the signal the session sends: the process saves as
    // Exit does while its read's thread is still held by the file system, and ends with status
    // 0. (The kernel keeps a process whose thread waits on a FUSE call already handed to the
    // file system until that call is answered; the save and the end come first.)
    void sessionEndSignalDuringAWait()
    {
#ifdef Q_OS_WIN
        QSKIP("the session's end reaches a Windows program as a request of the session manager");
#else
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        share.box.writeFile(core::SettingsFileName, testing::settingsFile({"/kept.gb", "", "", ""}));
        testing::LauncherProcess launcher(share.box.path());
        QCOMPARE(launcher.until("started").last(), QStringLiteral("started"));
        fs.setRule("stall readdir 1");
        launcher.send(QStringLiteral("path ") + fs.mounted(QStringLiteral("roms")));
        QStringList calls;
        QTRY_VERIFY((calls += fs.takeCalls(), testing::StallFs::count(calls, QStringLiteral("readdir")) > 0));
        ::kill(pid_t(launcher.processId()), SIGTERM);
        const QByteArray stored = testing::stored(share.box.path());
        const auto recordFour = [&] { return share.box.readFile(core::SettingsFileName).mid(testing::recordAt(4), 2 + stored.size()); };
        QTRY_COMPARE_WITH_TIMEOUT(recordFour(), testing::settingsFile({stored}).left(2 + stored.size()), 10000);
        fs.setRule("");
        QCOMPARE(launcher.finish(), QString());
#endif
    }

    // A stored directory that stalls: the progress window shows within about a second of the
    // start, and giving the read up starts the launcher as a missing stored directory does.
    void stalledStartUpIsGivenUp()
    {
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        share.box.writeFile(core::SettingsFileName,
                            testing::settingsFile({"", "", "", testing::stored(fs.mounted(QStringLiteral("roms")))}));
        fs.setRule("stall * 1");
        ProgressWatcher watcher(ProgressWatcher::CancelButton);
        ui::frmMain &main = share.start();
        QVERIFY2(watcher.shownAfterMs >= 0 && watcher.shownAfterMs < ShownWithinMs,
                 qPrintable(QString::number(watcher.shownAfterMs)));
        QCOMPARE(messages(share.box), QString());
        QCOMPARE(main.dirDirectory->Path(), share.box.path());
        QCOMPARE(main.filFiles->Path(), share.box.path());
        QVERIFY(share.show());
    }

    // Screenshots on a share that stalls: a click shows, after about half a second, the same
    // window as a read of a directory does, naming the screenshot; giving it up leaves the box
    // empty as a missing screenshot does, and the next click, once the share answers, shows
    // the pictures. A click costs the share what reading the two files whole costs.
    void stalledScreenshotIsGivenUp()
    {
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        QDir().mkpath(fs.backing(QStringLiteral("shots")));
        testing::writeBitmap(fs.backing(QStringLiteral("shots/a.gb1.bmp")), QSize(160, 144), Qt::red);
        testing::writeBitmap(fs.backing(QStringLiteral("shots/a.gb2.bmp")), QSize(160, 144), Qt::blue);
        ui::frmMain &main = share.start();
        QVERIFY(share.show());
        share.box.program.runEvent([&] {
            share.box.forms().txtScreen().setText(fs.mounted(QStringLiteral("shots")));
            main.dirDirectory->setPath(fs.mounted(QStringLiteral("roms")));
        });
        QCOMPARE(shown(*main.filFiles), (QStringList{"a.gb", "b.gb"}));

        // The first picture's open stalls until the user is shown the wait; the second's does
        // not, so the click shows one picture and leaves the given-up one's box empty.
        fs.setRule("stall open 1");
        ProgressWatcher watcher(ProgressWatcher::CancelButton, [&] { fs.setRule(""); });
        testing::clickFile(*main.filFiles, QStringLiteral("a.gb"));
        QVERIFY2(watcher.shownAfterMs >= 400 && watcher.shownAfterMs < ShownWithinMs,
                 qPrintable(QString::number(watcher.shownAfterMs)));
        QVERIFY2(watcher.text.contains(QLatin1String("a.gb1.bmp")), qPrintable(watcher.text));
        QCOMPARE(watcher.cancelText, QStringLiteral("Cancel"));
        QVERIFY(watcher.modal);
        QCOMPARE(progressWindow(), nullptr);
        QVERIFY(main.Picture1->picture().isNull());
        QCOMPARE(main.Picture2->picture().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(main.launcher().state().strRomPath, fs.mounted(QStringLiteral("roms/a.gb")));
        QCOMPARE(messages(share.box), QString());

        testing::clickFile(*main.filFiles, QStringLiteral("b.gb"));
        testing::clickFile(*main.filFiles, QStringLiteral("a.gb"));
        QCOMPARE(main.Picture1->picture().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(main.Picture2->picture().pixelColor(0, 0), QColor(Qt::blue));

        // One click asks of the share what reading each picture whole asks: no stat or statfs
        // of a file before it is opened, and one open of each.
        testing::clickFile(*main.filFiles, QStringLiteral("b.gb")); // no screenshots of its own
        fs.takeCalls();
        testing::clickFile(*main.filFiles, QStringLiteral("a.gb"));
        const QStringList calls = callsOnEntries(fs.takeCalls(), QStringLiteral("/shots"));
        qInfo() << "calls of one click:" << calls.join(QLatin1String(", "));
        QCOMPARE(testing::StallFs::count(calls, QStringLiteral("open")), 2);
        QCOMPARE(testing::StallFs::count(calls, QStringLiteral("statfs")), 0);
    }

    // The launcher started in a folder of the share, where its settings file is: a start-up
    // opens and reads the file once and never lists the folder.
    void settingsFileOnTheShare()
    {
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        writeOldSettings();
        share.enter(QStringLiteral("start"));
        ui::frmMain &main = share.start();
        const QStringList calls = fs.takeCalls();
        qInfo("calls of one start-up: %s", qPrintable(calls.join(QLatin1String(", "))));
        QCOMPARE(share.box.forms().txtCommand().Text(), QStringLiteral("-old"));
        QCOMPARE(main.dirDirectory->Path(), share.box.path());
        // The file is opened and read once, and the folder opened to be held, never listed.
        const QStringList onTheFile = calls.filter(core::SettingsFileName);
        QCOMPARE(testing::StallFs::count(onTheFile, QStringLiteral("open")), 1);
        QCOMPARE(testing::StallFs::count(onTheFile, QStringLiteral("read")), 1);
        QCOMPARE(testing::StallFs::count(calls, QStringLiteral("readdir")), 0);
    }

    // A start-up whose open of the settings file stalls shows the wait within about a second;
    // giving it up starts the launcher as a settings file it cannot use does, and it then
    // never writes that file.
    void stalledSettingsFileIsGivenUp()
    {
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        const QByteArray old = writeOldSettings();
        share.enter(QStringLiteral("start"));
        fs.setRule("stall open 1");
        ProgressWatcher watcher(ProgressWatcher::CancelButton);
        ui::frmMain &main = share.start();
        QVERIFY2(watcher.shownAfterMs >= 0 && watcher.shownAfterMs < ShownWithinMs,
                 qPrintable(QString::number(watcher.shownAfterMs)));
        QVERIFY2(watcher.text.contains(core::SettingsFileName), qPrintable(watcher.text));
        QVERIFY2(messages(share.box).contains(QLatin1String("cancelled")), qPrintable(messages(share.box)));
        QCOMPARE(share.box.forms().txtCommand().Text(), QString());
        QVERIFY(share.show());
        share.box.forms().txtCommand().setText(QStringLiteral("-typed"));
        share.box.messages.answers = {host::vbYes}; // exit without saving
        share.box.program.runEvent([&] { main.launcher().cmdExit_Click(); });
        QVERIFY(share.box.program.hasEnded());
        fs.setRule("");
        QTRY_COMPARE(testing::leftovers(fs.backing(QStringLiteral("start"))), QStringList());
        QCOMPARE(contentOf(fs.backing(QStringLiteral("start/") + core::SettingsFileName)), old);
    }

    // A drive whose remembered folder stalls: the wait shows, and giving it up is a drive that
    // cannot be read; the lists stay where they were.
    void stalledRememberedFolderIsGivenUp()
    {
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        const QString local = share.box.makeDir(QStringLiteral("local"));
        share.box.writeFile(core::SettingsFileName, testing::settingsFile({"", "", "", testing::stored(local)}));
        const host::VolumeSource volumes = [&] {
            return QList<host::Volume>{{testing::rootOf(share.box.path()), ""}, {fs.mounted(), "NAS"}};
        };
        ui::frmMain &main = share.start({volumes});
        QVERIFY(share.show());
        const auto choose = [&](int drive) { Q_EMIT main.drvDrive->activated(drive); };
        choose(1);
        share.box.program.runEvent([&] { main.dirDirectory->setPath(fs.mounted(QStringLiteral("roms"))); });
        choose(0);
        QCOMPARE(main.dirDirectory->Path(), local);

        fs.setRule("stall * 1");
        ProgressWatcher watcher(ProgressWatcher::CancelButton);
        choose(1);
        fs.setRule("");
        QVERIFY2(watcher.shownAfterMs >= 400 && watcher.shownAfterMs < ShownWithinMs,
                 qPrintable(QString::number(watcher.shownAfterMs)));
        QVERIFY2(watcher.text.contains(fs.mounted(QStringLiteral("roms"))), qPrintable(watcher.text));
        QCOMPARE(messages(share.box), QStringLiteral("Drive Error!"));
        QCOMPARE(main.dirDirectory->Path(), local);
        QCOMPARE(main.filFiles->Path(), local);
    }

    void stalledSaveIsGivenUp_data()
    {
        QTest::addColumn<QByteArray>("stalled"); // the save's call that stalls
        QTest::addColumn<bool>("offered");       // whether Cancel is offered then
        QTest::newRow("writing the new file") << QByteArray("write") << true;
        QTest::newRow("putting it in place") << QByteArray("rename") << false;
    }

    // A save on the share that stalls shows that it is saving. While the old file is whole the
    // user may give it up: Exit then asks as after a failed save, the file stays as it was, and
    // the next Exit saves. Once the new file is taking its place, Cancel is no longer offered.
    void stalledSaveIsGivenUp()
    {
        QFETCH(QByteArray, stalled);
        QFETCH(bool, offered);
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        const QByteArray old = writeOldSettings();
        share.enter(QStringLiteral("start"));
        const QString settings = fs.backing(QStringLiteral("start/") + core::SettingsFileName);
        ui::frmMain &main = share.start();
        QVERIFY(share.show());
        share.box.forms().txtCommand().setText(QStringLiteral("-new"));

        fs.setRule("stall " + stalled + " 1");
        ProgressWatcher watcher(ProgressWatcher::CancelButton, [&] {
            if (!offered)
                fs.setRule("");
        });
        share.box.program.runEvent([&] { main.launcher().cmdExit_Click(); });
        QVERIFY2(watcher.shownAfterMs >= 400 && watcher.shownAfterMs < ShownWithinMs,
                 qPrintable(QString::number(watcher.shownAfterMs)));
        QVERIFY2(watcher.text.startsWith(QLatin1String("Saving")), qPrintable(watcher.text));
        QCOMPARE(watcher.cancelText, offered ? QStringLiteral("Cancel") : QString());
        QCOMPARE(progressWindow(), nullptr);
        const QByteArray saved = testing::overlaid(old, {"/old.gb", "-new", "", testing::stored(share.box.path())});
        if (!offered) {
            QCOMPARE(messages(share.box), QString());
            QVERIFY(share.box.program.hasEnded());
            QCOMPARE(contentOf(settings), saved);
            return;
        }
        // Asked whether to exit without saving, the user says No.
        QVERIFY2(messages(share.box).contains(QLatin1String("cancelled")), qPrintable(messages(share.box)));
        QVERIFY2(messages(share.box).contains(QLatin1String("Exit without saving")), qPrintable(messages(share.box)));
        QVERIFY(!share.box.program.hasEnded());
        QCOMPARE(contentOf(settings), old);
        fs.setRule("");
        // The save given up ends on its own once the share answers, leaving nothing behind.
        QTRY_COMPARE(testing::leftovers(fs.backing(QStringLiteral("start"))), QStringList());
        QCOMPARE(contentOf(settings), old);
        share.box.program.runEvent([&] { main.launcher().cmdExit_Click(); });
        QVERIFY(share.box.program.hasEnded());
        QCOMPARE(contentOf(settings), saved);
    }

    // The session's end while a save stalls: the first signal is answered once the save is
    // done, and further signals at once are the same request; a signal that comes later ends
    // the process at once, with the settings file as it was and status 1, as far as the kernel
    // lets it end a process whose thread the share holds.
    void laterSignalEndsAStalledSave()
    {
#ifdef Q_OS_WIN
        QSKIP("the session's end reaches a Windows program as a request of the session manager");
#else
        testing::ShareCase &share = *m_share;
        testing::StallFs &fs = share.fs;
        const QByteArray old = writeOldSettings();
        const QString settings = fs.backing(QStringLiteral("start/") + core::SettingsFileName);
        testing::LauncherProcess launcher(fs.mounted(QStringLiteral("start")));
        QCOMPARE(launcher.until("started").last(), QStringLiteral("started"));
        launcher.run(QStringLiteral("options -new"));
        fs.setRule("stall write 1");
        launcher.send(QStringLiteral("exit"));
        QStringList calls;
        QTRY_VERIFY((calls += fs.takeCalls(), testing::StallFs::count(calls, QStringLiteral("write")) > 0));
        const pid_t pid = pid_t(launcher.processId());
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGINT);
        // Past the second in which further signals are the first one's, with room for an
        // emulator's slow delivery; the launcher still waits for its save meanwhile.
        QTest::qWait(2500);
        QVERIFY(threadState(pid) != 0 && threadState(pid) != 'Z');
        ::kill(pid, SIGTERM);
        // The process has ended but for the thread the share holds.
        QTRY_VERIFY(threadState(pid) == 'Z' || threadState(pid) == 0);
        fs.setRule("");
        QCOMPARE(launcher.finish(), QStringLiteral("status 1"));
        QCOMPARE(contentOf(settings), old);
#endif
    }

    // Names that come and go while the directory is read: the lists show one read, and the
    // ROM chosen from it is the directory joined to a name from that read.
    void directoryChangedWhileRead()
    {
        testing::ShareCase &share = *m_share;
        fillOther();
        ui::frmMain &main = share.start();
        QVERIFY(share.show());
        testing::StallFs &fs = share.fs;
        host::DirectoryReader *reader = main.findChild<host::DirectoryReader *>();
        QVERIFY(reader);
        share.box.program.runEvent([&] { main.dirDirectory->setPath(fs.mounted()); });
        QCoreApplication::processEvents();

        fs.setRule("stall readdir 2");
        // Once the first names are in, every name is replaced by another, then the read goes on.
        QTimer change;
        QObject::connect(&change, &QTimer::timeout, &change, [&] {
            if (fs.takeCalls().filter(QStringLiteral("readdir /other")).size() < 2)
                return;
            change.stop();
            for (int i = 0; i < 400; ++i) {
                const QString name = QStringLiteral("other/rom%1.gb").arg(i, 3, 10, QLatin1Char('0'));
                QFile::rename(fs.backing(name), fs.backing(name + QStringLiteral(".new.gb")));
            }
            fs.setRule("");
        });
        change.start(20);
        const int readsBefore = reader->reads();
        openEntry(*main.dirDirectory, fs.mounted(QStringLiteral("other")));
        QVERIFY(!change.isActive());
        QCOMPARE(reader->reads() - readsBefore, 1);
        QCOMPARE(messages(share.box), QString());
        QCOMPARE(main.filFiles->Path(), main.dirDirectory->Path());
        QCOMPARE(main.filFiles->Path(), fs.mounted(QStringLiteral("other")));
        const QStringList names = shown(*main.filFiles);
        QVERIFY(names.size() >= 2);
        // The names are those of the read: some from before the change, some from after.
        QVERIFY2(names.first() == QLatin1String("a.gb"), qPrintable(names.first()));
        const QString last = names.last();
        testing::clickFile(*main.filFiles, last);
        QCOMPARE(main.launcher().state().strRomPath, fs.mounted(QStringLiteral("other/") + last));
    }
};

QTEST_MAIN(TestSlowStorage)
#include "tst_slow_storage.moc"
