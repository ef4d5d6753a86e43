// Faults met with real files: a settings file that cannot be written, screenshots that are not
// pictures, a directory deleted under the program, names a shell would misread, long runs that
// must not leak, and saves that are in the file when the button returns.

#include "support/Sandbox.h"
#include "support/Deadline.h"
#include "support/StandInEmulator.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/runtime/MsgBox.h>
#include <host/controls/PictureBox.h>
#include <host/runtime/Program.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/os/Names.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>


// Under AddressSanitizer the resident size counts the sanitizer's own bookkeeping (freed
// memory held in quarantine, shadow pages), so growth is measured in the plain build only;
// there LeakSanitizer reports what is lost.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentSizeTellsGrowth = false;
#else
// The growth checks in repeatedCloseAndSaveHoldsNoMore and manyFileClicksHoldNoMore run only when
// this is true.
constexpr bool residentSizeTellsGrowth = true;
#endif

using testing::settingsFile;

namespace {

// MiB is a qint64, so products such as 4 * 1024 * MiB = 4294967296 are computed in 64 bits and do
// not overflow int.
constexpr qint64 MiB = 1024 * 1024;

// What stands where the settings file should be.
enum class NotRegular { LinkToSystemFile, Pipe, Socket };

// What is wrong with the second ROM's first screenshot, or with the screenshot directory.
enum class BadShot {
    // DirectoryIsAFile and DirectoryUnreadable spoil the whole screenshot directory after the good
    // ROM has been shown. All the other kinds replace only shots/bad.gb1.bmp.
    DirectoryIsAFile, DirectoryUnreadable, Directory, Empty, Huge, Large, Cut, Pipe, Socket,
    LinkToSystemFile, Sparse4GiB, Sparse300MiB, DanglingLink, LoopingLink
};

// The header is 54 bytes: a 14-byte file header and a 40-byte info header. Its fields sit at
// offsets 2 (file size), 10 (pixel offset, 54), 14 (info size, 40), 18 (width), 22 (height), 26
// (planes, 1) and 28 (bits per pixel). Fields left at zero, such as compression, stay zero. The
// file size keeps only its low 32 bits: 54 + 2700000000 fits, but 4 GiB becomes 0.
QByteArray bitmapHeader(qint32 width, qint32 height, quint16 bitCount, qint64 fileSize)
{
    QByteArray header(54, '\0');
    char *h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(quint32(fileSize), h + 2);
    qToLittleEndian<quint32>(54, h + 10);
    qToLittleEndian<quint32>(40, h + 14);
    qToLittleEndian<qint32>(width, h + 18);
    qToLittleEndian<qint32>(height, h + 22);
    qToLittleEndian<quint16>(1, h + 26);
    qToLittleEndian<quint16>(bitCount, h + 28);
    return header;
}

} // namespace

// These declarations let QTest::addColumn and QFETCH carry the two enums as row data.
Q_DECLARE_METATYPE(NotRegular)
Q_DECLARE_METATYPE(BadShot)

class TestFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only a regular file holds settings: a device, a pipe, a socket or a file the system makes
    // up would take a save and keep nothing, or never answer.
    void settingsFileThatIsNoRegularFile_data()
    {
        QTest::addColumn<NotRegular>("kind");
        QTest::addColumn<QString>("target"); // what a link leads to
        // This is the word the start-up message must use for the kind of file found, for example
        // "device" for /dev/full.
        QTest::addColumn<QString>("said");
        QTest::newRow("link to /dev/full") << NotRegular::LinkToSystemFile << "/dev/full" << "device";
        QTest::newRow("link to a /proc file") << NotRegular::LinkToSystemFile << "/proc/self/status" << "system";
        QTest::newRow("named pipe") << NotRegular::Pipe << "" << "named pipe";
        QTest::newRow("socket") << NotRegular::Socket << "" << "socket";
    }
    void settingsFileThatIsNoRegularFile()
    {
        QFETCH(NotRegular, kind);
        QFETCH(QString, target);
        QFETCH(QString, said);
        // Only the link rows have a target, so only they can be skipped for a missing system file.
        if (!target.isEmpty() && !QFileInfo::exists(target))
            QSKIP("this system has no such file");
        testing::Sandbox box;
        const QString settings = box.path(core::SettingsFileName);
        switch (kind) {
        case NotRegular::Pipe:
            if (!testing::makeFifo(settings))
                QSKIP("Windows has no named pipes in the file system");
            break;
        case NotRegular::Socket:
            if (!testing::makeSocket(settings))
                QSKIP("Windows has no Unix-domain sockets in the file system");
            break;
        case NotRegular::LinkToSystemFile:
            if (!testing::makeLink(target, settings))
                QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
            break;
        }
        const testing::Deadline deadline(60, "a start-up with the settings file not a regular file");
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        // Exactly one message at start-up must name the path, its kind, "not a regular file" and
        // "empty settings". The program then goes on with defaults: the first file type and an
        // empty command line.
        QCOMPARE(box.messages.shown.size(), 1);
        const QString atStart = box.messages.shown[0].prompt;
        QVERIFY2(atStart.contains(settings) && atStart.contains(said) && atStart.contains("not a regular file")
                     && atStart.contains("empty settings"),
                 qPrintable(atStart));
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(0));
        QCOMPARE(forms.txtCommand().Text(), QString());

        // A save is tried with a changed command line. It must bring a second message naming the
        // path and its kind, and it must leave the settings form open.
        forms.txtCommand().setText(QStringLiteral("-lost"));
        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 2);
        const QString atSave = box.messages.shown[1].prompt;
        QVERIFY2(atSave.contains(settings) && atSave.contains(said), qPrintable(atSave));
        QVERIFY(forms.settings().isVisible()); // "Close and Save" stopped at the failure

        // The answers are queued before each click. With the save lost, Exit asks a Yes/No
        // question whose default is the second button; No keeps the program running and Yes ends
        // it.
        box.messages.answers = {host::vbNo};
        QTest::mouseClick(main.cmdExit, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 3);
        QCOMPARE(box.messages.shown[2].style, host::vbYesNo + host::vbQuestion + host::vbDefaultButton2);
        QVERIFY(!box.program.hasEnded());
        box.messages.answers = {host::vbYes};
        QTest::mouseClick(main.cmdExit, Qt::LeftButton);
        QVERIFY(box.program.hasEnded());
        // After the failed save the link must still lead to the system file: the program did not
        // replace it with a file of its own.
        if (kind == NotRegular::LinkToSystemFile)
            QCOMPARE(QFileInfo(settings).symLinkTarget(), target);
    }

    void screenshotThatCannotBeShown_data()
    {
        QTest::addColumn<BadShot>("fault");
        QTest::addColumn<QString>("target"); // what a link to a system file leads to
        QTest::newRow("screenshot directory is a file") << BadShot::DirectoryIsAFile << "";
        QTest::newRow("screenshot directory unreadable") << BadShot::DirectoryUnreadable << "";
        QTest::newRow("screenshot is a directory") << BadShot::Directory << "";
        QTest::newRow("0 bytes") << BadShot::Empty << "";
        QTest::newRow("header claims 30000 x 30000") << BadShot::Huge << "";
        QTest::newRow("header claims 8000 x 4000 in 54 bytes") << BadShot::Large << "";
        QTest::newRow("cut halfway through the pixels") << BadShot::Cut << "";
        // What a real collection may hold under a screenshot's name: none of it is read whole,
        // and nothing waits for a writer.
        QTest::newRow("named pipe") << BadShot::Pipe << "";
        QTest::newRow("socket") << BadShot::Socket << "";
        QTest::newRow("link to /dev/zero") << BadShot::LinkToSystemFile << "/dev/zero";
        QTest::newRow("link to /dev/urandom") << BadShot::LinkToSystemFile << "/dev/urandom";
        QTest::newRow("link to a /proc file") << BadShot::LinkToSystemFile << "/proc/self/maps";
        QTest::newRow("sparse 4 GiB bitmap") << BadShot::Sparse4GiB << "";
        QTest::newRow("sparse 300 MiB bitmap") << BadShot::Sparse300MiB << "";
        QTest::newRow("dangling link") << BadShot::DanglingLink << "";
        QTest::newRow("looping link") << BadShot::LoopingLink << "";
    }
    void screenshotThatCannotBeShown()
    {
        QFETCH(BadShot, fault);
        QFETCH(QString, target);
        if (fault == BadShot::DirectoryUnreadable && !testing::permissionsCanLockUsOut())
            QSKIP("root reads a directory whatever its mode, and a Windows mode holds only the read-only flag, so the fault cannot be made here");
        testing::Sandbox box;
        // Both ROMs have screenshots named after the ROM plus 1 or 2 and .bmp. Only bad.gb1.bmp is
        // spoiled, so bad.gb's second picture should still show unless the whole directory is
        // spoiled. The bytes of whole.bmp are used for the Cut row.
        box.makeDir("roms");
        box.writeFile("roms/good.gb", "rom");
        box.writeFile("roms/bad.gb", "rom");
        const QString shots = box.makeDir("shots");
        const QString bad = box.path("shots/bad.gb1.bmp");
        for (const char *name : {"good.gb1.bmp", "good.gb2.bmp", "bad.gb2.bmp"})
            testing::writeBitmap(box.path("shots/") + name, QSize(160, 144), Qt::red);
        testing::writeBitmap(box.path("whole.bmp"), QSize(160, 144), Qt::blue);
        const QByteArray whole = box.readFile("whole.bmp");
        switch (fault) {
        case BadShot::DirectoryIsAFile:
        case BadShot::DirectoryUnreadable:
            break; // made once the good ROM's screenshots are shown
        case BadShot::Directory:
            box.makeDir("shots/bad.gb1.bmp");
            break;
        case BadShot::Empty:
            box.writeFile("shots/bad.gb1.bmp", QByteArray());
            break;
        case BadShot::Huge:
            // The header claims 30000 x 30000 pixels at 3 bytes each, which is 2700000000 bytes,
            // but only 4096 bytes follow it.
            box.writeFile("shots/bad.gb1.bmp", bitmapHeader(30000, 30000, 24, 54 + 2700000000LL) + QByteArray(4096, '\x7f'));
            break;
        case BadShot::Large:
            // The header claims 8000 x 4000 pixels at 4 bytes each, which is 128000000 bytes, and
            // no pixel bytes follow it.
            box.writeFile("shots/bad.gb1.bmp", bitmapHeader(8000, 4000, 32, 54 + 128000000LL));
            break;
        case BadShot::Cut:
            // This keeps the 54-byte header and half of the pixel bytes that follow it in the
            // valid bitmap.
            box.writeFile("shots/bad.gb1.bmp", whole.left(54 + (whole.size() - 54) / 2));
            break;
        case BadShot::Pipe:
            if (!testing::makeFifo(bad))
                QSKIP("Windows has no named pipes in the file system");
            break;
        case BadShot::Socket:
            if (!testing::makeSocket(bad))
                QSKIP("Windows has no Unix-domain sockets in the file system");
            break;
        case BadShot::LinkToSystemFile:
            if (!QFileInfo::exists(target))
                QSKIP("this system has no such file");
            if (!testing::makeLink(target, bad))
                QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
            break;
        case BadShot::Sparse4GiB:
        case BadShot::Sparse300MiB: {
            // A header that claims the whole file, and the rest a hole.
            const qint64 size = fault == BadShot::Sparse4GiB ? 4 * 1024 * MiB : 300 * MiB;
            // At 32 bits per pixel, 32768 x 32768 x 4 = 4294967296 bytes, all of the 4 GiB file,
            // whose size field truncates to 0. 8192 x 8192 x 4 = 268435456 bytes, which is less
            // than the 300 MiB file.
            const qint32 side = fault == BadShot::Sparse4GiB ? 32768 : 8192;
            box.writeFile("shots/bad.gb1.bmp", bitmapHeader(side, side, 32, size));
            QVERIFY(QFile::resize(bad, size));
            break;
        }
        case BadShot::DanglingLink:
            // The target is a sandbox path that is never created.
            if (!testing::makeLink(box.path("nowhere"), bad))
                QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
            break;
        case BadShot::LoopingLink:
            // The link leads to itself, so resolving it loops.
            if (!testing::makeLink(bad, bad))
                QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
            break;
        }

        // The good ROM is clicked first, and its picture must load. This proves the directory and
        // the click work before the fault is met.
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        forms.txtScreen().setText(shots);
        main.dirDirectory->setPath(box.path("roms"));
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        testing::clickFile(*main.filFiles, "good.gb");
        QVERIFY(!main.Picture1->picture().isNull());

        // The directory faults are made only now, after the good pictures were read from a
        // readable directory. For DirectoryIsAFile, the directory is replaced by a plain file of
        // the same name.
        if (fault == BadShot::DirectoryIsAFile) {
            QDir(shots).removeRecursively();
            box.writeFile("shots", "not a directory");
        } else if (fault == BadShot::DirectoryUnreadable) {
            // An empty permission set takes every access away from the directory.
            QVERIFY(QFile::setPermissions(shots, {}));
        }
        const qint64 before = testing::residentBytes();
        const bool peakKnown = testing::resetPeakResident();
        {
            const testing::Deadline deadline(60, "a click on a ROM whose screenshot is odd");
            testing::clickFile(*main.filFiles, "bad.gb");
        }
        const qint64 peak = testing::peakResidentBytes();
        // Owner access is given back right after the click, before any check below can return
        // early and leave the directory locked.
        QFile::setPermissions(shots, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY(main.Picture1->picture().isNull());
        // bad.gb2.bmp is a valid bitmap, so the second picture must show unless the whole
        // directory is spoiled.
        const bool secondThere = fault != BadShot::DirectoryIsAFile && fault != BadShot::DirectoryUnreadable;
        QCOMPARE(!main.Picture2->picture().isNull(), secondThere);
        // The status bar still takes the clicked ROM, and no message box is shown, so a bad
        // screenshot changes nothing but the picture.
        QCOMPARE(main.StatusBar1->Panels(core::RomPathPanel).text(), box.path("roms/bad.gb"));
        QVERIFY(box.messages.shown.isEmpty());
        if (peakKnown) // else only the time limit above tells a click that went wrong
            QVERIFY2(peak - before < 64 * MiB, qPrintable(QStringLiteral("the click took %1 MiB").arg((peak - before) / MiB)));
    }

    // Windows keeps named pipes apart from the files, and a screenshot directory typed as their
    // place leads there: the screenshot is then a pipe of the system's.
    void screenshotThatIsASystemPipe()
    {
        // makeSystemPipe returns an empty path where pipes are kept among the files. Otherwise it
        // returns the place where a pipe named bad.gb1.bmp now exists.
        const QString pipes = testing::makeSystemPipe(QStringLiteral("bad.gb1.bmp"));
        if (pipes.isEmpty())
            QSKIP("named pipes live among the files here; screenshotThatCannotBeShown(named pipe) makes one");
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile("roms/bad.gb", "rom");
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        // With the screenshot directory set to the pipe place, bad.gb1.bmp is the pipe and
        // bad.gb2.bmp does not exist, so both pictures must stay empty.
        forms.txtScreen().setText(pipes);
        main.dirDirectory->setPath(box.path("roms"));
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        {
            const testing::Deadline deadline(60, "a click on a ROM whose screenshot is a pipe");
            testing::clickFile(*main.filFiles, "bad.gb");
        }
        QVERIFY(main.Picture1->picture().isNull());
        QVERIFY(main.Picture2->picture().isNull());
        QCOMPARE(main.StatusBar1->Panels(core::RomPathPanel).text(), box.path("roms/bad.gb"));
        QVERIFY(box.messages.shown.isEmpty());
    }

    void shownDirectoryDeletedWhileRunning_data()
    {
        QTest::addColumn<bool>("holdsSettings"); // the current directory, with the settings file in it
        QTest::newRow("a ROM directory") << false;
        QTest::newRow("the directory of the settings file") << true;
    }
    void shownDirectoryDeletedWhileRunning()
    {
        QFETCH(bool, holdsSettings);
        if (holdsSettings && !testing::openFilesCanBeDeleted())
            QSKIP("Windows deletes no folder that is a process's current directory");
        testing::Sandbox box;
        // In the holdsSettings row, the sandbox root itself is listed and then deleted, together
        // with the settings file in it.
        const QString shown = holdsSettings ? box.path() : box.makeDir("roms");
        box.writeFile(holdsSettings ? "a.gb" : "roms/a.gb", "rom");
        // The settings records are, in order: the ROM path, the options, the screenshot directory
        // and the ROM directory. Here only the options and the shown directory are set.
        box.writeFile(core::SettingsFileName, settingsFile({"", "-x", "", shown.toUtf8()}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        // The start-up must open the list at the saved directory.
        QCOMPARE(main.dirDirectory->Path(), shown);
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(QDir(shown).removeRecursively());

        // The list still shows the entry: the click takes it as it is shown.
        testing::clickFile(*main.filFiles, "a.gb");
        // The path is built with host::separator(), the separator the program uses when it joins a
        // directory and a file name.
        const QString rom = shown + host::separator() + "a.gb";
        QCOMPARE(main.launcher().state().strRomPath, rom);
        QCOMPARE(main.StatusBar1->Panels(core::RomPathPanel).text(), rom);
        QVERIFY(main.Picture1->picture().isNull());
        QVERIFY(box.messages.shown.isEmpty());

        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        QCOMPARE(main.dirDirectory->Path(), shown);
        if (holdsSettings) {
            // Writing to a file that no longer has a name would lose the save unseen.
            QCOMPARE(box.messages.shown.size(), 1);
            QVERIFY2(box.messages.shown[0].prompt.contains(QStringLiteral("deleted")), qPrintable(box.messages.shown[0].prompt));
            QVERIFY(forms.settings().isVisible());
            // The save must not create a new settings file in place of the deleted one.
            QVERIFY(!QFileInfo::exists(box.path(core::SettingsFileName)));
        } else {
            // Saved; the repeat start-up then cannot list the directory, and says so.
            QCOMPARE(box.readFile(core::SettingsFileName), settingsFile({rom.toUtf8(), "-x", "", shown.toUtf8()}));
            QCOMPARE(box.messages.shown.size(), 1);
            QVERIFY2(box.messages.shown[0].prompt.contains(shown), qPrintable(box.messages.shown[0].prompt));
        }
    }

    void awkwardNamesReachTheEmulatorUnchanged()
    {
        if (!testing::namesMayHoldQuotes())
            QSKIP("the names hold a double quote, which no Windows file name may hold");
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        // Both names begin with '-' and hold quotes, spaces, non-ASCII letters, $(...) and ';'. If
        // any shell read them, a file named made1 or made2 could appear, which the check at the
        // end looks for.
        const QString dirName = QString::fromUtf8("-dé jà \"q\" $(touch made1); x");
        const QString romName = QString::fromUtf8("-rom 'ü' \"$(touch made2)\"; ls.gb");
        const QString dir = box.makeDir(dirName);
        box.writeFile(dirName + "/" + romName, "rom");
        const QString romPath = dir + "/" + romName;
        // On failure, the message shows the path, whose length depends on where the sandbox lies.
        QVERIFY2(romPath.toUtf8().size() <= 126, qPrintable(romPath));

        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        main.dirDirectory->setPath(dir);
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The list must show the one file under its exact name, with nothing escaped or changed.
        QCOMPARE(main.filFiles->ListCount(), 1);
        QCOMPARE(main.filFiles->List(0), romName);
        testing::clickFile(*main.filFiles, romName);
        QCOMPARE(main.StatusBar1->Panels(core::RomPathPanel).text(), romPath);
        // The options hold a quoted pair and shell syntax. The run below shows how the program
        // splits them into arguments.
        forms.txtCommand().setText(QStringLiteral("-v \"two words\" $(touch made3);x"));
        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        QVERIFY(box.messages.shown.isEmpty());
        const QByteArray file = box.readFile(core::SettingsFileName);
        // A record is a 2-byte prefix followed by the bytes, so the ROM path takes 2 + its UTF-8
        // size. The ROM directory is the fourth record, and mid() up to the end checks that
        // nothing follows it.
        QCOMPARE(file.left(2 + romPath.toUtf8().size()), testing::record(romPath.toUtf8()));
        QCOMPARE(file.mid(testing::recordAt(4)), testing::record(dir.toUtf8()));

        // The second start in the same sandbox reads the file just written, so the names must come
        // back unchanged.
        ui::Forms &again = box.start(); // a new run reads them back
        ui::frmMain &next = again.mainForm();
        QCOMPARE(next.launcher().state().strRomPath, romPath);
        QCOMPARE(next.StatusBar1->Panels(core::RomPathPanel).text(), romPath);
        QCOMPARE(next.dirDirectory->Path(), dir);
        QCOMPARE(next.filFiles->List(0), romName);

        QTest::mouseClick(next.cmdRun2, Qt::LeftButton);
        QVERIFY(box.messages.shown.isEmpty());
        // The run must pass the ROM path first. The options follow, split at spaces, with "two
        // words" kept as one argument without its quotes and with $(touch and made3);x passed as
        // plain words. QTRY_COMPARE keeps checking until the runs show up or its time runs out.
        QTRY_COMPARE(dboy.runs(), (QList<QStringList>{{romPath, "-v", "two words", "$(touch", "made3);x"}}));
        const QStringList made = QDir(box.path()).entryList({QStringLiteral("made*")}, QDir::AllEntries);
        QVERIFY2(made.isEmpty(), qPrintable(made.join(", "))); // no shell ever ran a word of it
    }

    void repeatedCloseAndSaveHoldsNoMore()
    {
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile("roms/a.gb", "rom");
        box.makeDir("shots");
        testing::writeBitmap(box.path("shots/a.gb1.bmp"), QSize(160, 144), Qt::red);
        testing::writeBitmap(box.path("shots/a.gb2.bmp"), QSize(160, 144), Qt::blue);
        box.writeFile(core::SettingsFileName, settingsFile({box.path("roms/a.gb").toUtf8(), "-x",
                                                   box.path("shots").toUtf8(), box.path("roms").toUtf8()}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        qsizetype descriptors = 0;
        qint64 resident = 0;
        // The baselines are taken at run 10, so allocations made once by the first runs do not
        // count as growth over the remaining 190 runs.
        for (int run = 1; run <= 200; ++run) {
            main.cmdSettings->trigger();
            QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
            // As the event loop does between two clicks; showing and hiding a window posts
            // events that would otherwise pile up and pass for growth.
            QCoreApplication::processEvents();
            if (run == 10) {
                descriptors = testing::openHandles();
                resident = testing::residentBytes();
            }
        }
        QVERIFY(box.messages.shown.isEmpty());
        QVERIFY(!forms.settings().isVisible());
        QVERIFY(!main.Picture1->picture().isNull()); // every run really loaded the screenshots
        // Over 190 more runs, at most 2 more handles may be open than after run 10.
        QVERIFY2(testing::openHandles() <= descriptors + 2,
                 qPrintable(QStringLiteral("%1 descriptors open, %2 after 10 runs").arg(testing::openHandles()).arg(descriptors)));
        const qint64 grown = testing::residentBytes() - resident;
        if (residentSizeTellsGrowth)
            QVERIFY2(grown < 8 * MiB, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown / 1024)));
    }

    void manyFileClicksHoldNoMore()
    {
        testing::Sandbox box;
        box.makeDir("roms");
        box.makeDir("shots");
        for (const char *rom : {"a.gb", "b.gb"}) {
            box.writeFile(QStringLiteral("roms/") + rom, "rom");
            // a.gb's first screenshot is red and b.gb's is blue, so the colour of the first
            // picture tells which ROM was clicked last. Both second screenshots are green.
            testing::writeBitmap(box.path("shots/") + rom + "1.bmp", QSize(160, 144), rom[0] == 'a' ? Qt::red : Qt::blue);
            testing::writeBitmap(box.path("shots/") + rom + "2.bmp", QSize(160, 144), Qt::green);
        }
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        forms.txtScreen().setText(box.path("shots"));
        main.dirDirectory->setPath(box.path("roms"));
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        qint64 resident = 0;
        for (int click = 1; click <= 2000; ++click) {
            // Odd clicks choose a.gb and even clicks choose b.gb, so click 2000 leaves b.gb shown.
            // Growth is measured from click 100 over the remaining 1900 clicks.
            testing::clickFile(*main.filFiles, click % 2 ? "a.gb" : "b.gb");
            QCoreApplication::processEvents(); // the pictures are painted, as between two clicks
            if (click == 100)
                resident = testing::residentBytes();
        }
        QCOMPARE(main.Picture1->picture().pixelColor(0, 0), QColor(Qt::blue)); // b.gb, clicked last
        QVERIFY(box.messages.shown.isEmpty());
        const qint64 grown = testing::residentBytes() - resident;
        if (residentSizeTellsGrowth)
            QVERIFY2(grown < 16 * MiB, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown / 1024)));
    }

    void closeAndSaveIsOnDiskWhenItReturns()
    {
        testing::Sandbox box;
        const QString roms = box.makeDir("roms");
        // The old values are longer than the new ones. A save that left old bytes behind would
        // show up when the last record is compared up to the end of the file.
        box.writeFile(core::SettingsFileName, settingsFile({"/old/long/path/rom.gb", "-old -options", "/old/shots", roms.toUtf8()}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        // The ROM path is set directly in the launcher state, so no ROM file or click is needed.
        main.launcher().state().strRomPath = QStringLiteral("/n.gb");
        forms.txtCommand().setText(QStringLiteral("-n"));
        forms.txtScreen().setText(QString());
        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        // Read at once through a handle of its own, before any other event runs. This shows what
        // any reader of the file sees when the click returns; it cannot tell the disk from the
        // system's cache, which answers this read either way. That the click waits for the new
        // file and its folder to be flushed to the disk, and reports it when either flush fails,
        // is shown by tst_saves (saveFailingAtEachChange).
        QFile file(box.path(core::SettingsFileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Each record is 2 bytes plus its text, so "/n.gb" takes 7 bytes, "-n" takes 4 and the
        // empty screenshot directory takes 2. recordAt gives the offset where the numbered record
        // starts.
        QCOMPARE(bytes.mid(0, 7), testing::record("/n.gb"));
        QCOMPARE(bytes.mid(testing::recordAt(2), 4), testing::record("-n"));
        QCOMPARE(bytes.mid(testing::recordAt(3), 2), testing::record(""));
        QCOMPARE(bytes.mid(testing::recordAt(4)), testing::record(roms.toUtf8()));
        QVERIFY(box.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
