// Faults met with real files: a settings file that cannot be written, screenshots that are not
// pictures, a directory deleted under the program, names a shell would misread, long runs that
// must not leak, and saves that must be on disk when the button returns.

#include "support/Sandbox.h"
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
#include <host/os/Platform.h>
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
constexpr bool residentSizeTellsGrowth = true;
#endif

using testing::settingsFile;
using testing::stored;

namespace {

constexpr qint64 MiB = 1024 * 1024;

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

class TestFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settingsFileOnAFullDevice()
    {
        if (!QFileInfo(QStringLiteral("/dev/full")).exists())
            QSKIP("this system has no /dev/full");
        testing::Sandbox box;
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), box.path("Gameboy.INI")));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QVERIFY(box.messages.shown.isEmpty()); // it opens, and reads as empty
        QCOMPARE(main.cboFileType->ListIndex().value(), qint16(0));
        QCOMPARE(forms.txtCommand().Text(), QString());

        forms.txtCommand().setText(QStringLiteral("-lost"));
        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 1);
        const QString said = box.messages.shown[0].prompt;
        QVERIFY2(said.contains(box.path("Gameboy.INI")) && said.contains(QStringLiteral("not a regular file")), qPrintable(said));
        QVERIFY(forms.settings().isVisible()); // "Close and Save" stopped at the failure

        box.messages.answers = {host::vbNo};
        QTest::mouseClick(main.cmdExit, Qt::LeftButton);
        QCOMPARE(box.messages.shown.size(), 2);
        QCOMPARE(box.messages.shown[1].style, host::vbYesNo + host::vbQuestion);
        QVERIFY(!host::HasEnded());
        box.messages.answers = {host::vbYes};
        QTest::mouseClick(main.cmdExit, Qt::LeftButton);
        QVERIFY(host::HasEnded());
        QCOMPARE(QFileInfo(box.path("Gameboy.INI")).symLinkTarget(), QStringLiteral("/dev/full"));
    }

    void screenshotThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("screenshot directory is a file") << "directory is a file";
        QTest::newRow("screenshot directory unreadable") << "directory unreadable";
        QTest::newRow("screenshot is a directory") << "directory";
        QTest::newRow("0 bytes") << "empty";
        QTest::newRow("header claims 30000 x 30000") << "huge";
        QTest::newRow("header claims 8000 x 4000 in 54 bytes") << "large";
        QTest::newRow("cut halfway through the pixels") << "cut";
    }
    void screenshotThatCannotBeShown()
    {
        QFETCH(QString, fault);
        if (fault == "directory unreadable" && !testing::permissionsCanLockUsOut())
            QSKIP("this process reads a directory whatever its mode (root, or Windows, where the "
                  "mode is only a read-only flag), so the fault cannot be made here");
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile("roms/good.gb", "rom");
        box.writeFile("roms/bad.gb", "rom");
        const QString shots = box.makeDir("shots");
        for (const char *name : {"good.gb1.bmp", "good.gb2.bmp", "bad.gb2.bmp"})
            testing::writeBitmap(box.path("shots/") + name, QSize(160, 144), Qt::red);
        testing::writeBitmap(box.path("whole.bmp"), QSize(160, 144), Qt::blue);
        const QByteArray whole = box.readFile("whole.bmp");
        if (fault == "directory") {
            box.makeDir("shots/bad.gb1.bmp");
        } else if (fault == "empty") {
            box.writeFile("shots/bad.gb1.bmp", QByteArray());
        } else if (fault == "huge") {
            box.writeFile("shots/bad.gb1.bmp", bitmapHeader(30000, 30000, 24, 54 + 2700000000LL) + QByteArray(4096, '\x7f'));
        } else if (fault == "large") {
            box.writeFile("shots/bad.gb1.bmp", bitmapHeader(8000, 4000, 32, 54 + 128000000LL));
        } else if (fault == "cut") {
            box.writeFile("shots/bad.gb1.bmp", whole.left(54 + (whole.size() - 54) / 2));
        }

        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        forms.txtScreen().setText(shots);
        main.dirDirectory->setPath(box.path("roms"));
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        testing::clickFile(*main.filFiles, "good.gb");
        QVERIFY(!main.Picture1->picture().isNull());

        if (fault == "directory is a file") {
            QDir(shots).removeRecursively();
            box.writeFile("shots", "not a directory");
        } else if (fault == "directory unreadable") {
            QVERIFY(QFile::setPermissions(shots, {}));
        }
        const qint64 before = testing::residentBytes();
        const bool peakKept = testing::resetPeakResident();
        testing::clickFile(*main.filFiles, "bad.gb");
        const qint64 peak = testing::peakResidentBytes();
        QFile::setPermissions(shots, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY(main.Picture1->picture().isNull());
        const bool secondThere = fault != "directory is a file" && fault != "directory unreadable";
        QCOMPARE(!main.Picture2->picture().isNull(), secondThere);
        QCOMPARE(main.StatusBar1->Panels("text").text(), box.path("roms/bad.gb"));
        QVERIFY(box.messages.shown.isEmpty());
        if (peakKept)
            QVERIFY2(peak - before < 64 * MiB, qPrintable(QStringLiteral("the click took %1 MiB").arg((peak - before) / MiB)));
        else
            qInfo("The memory the click took is not measured: this system keeps no peak that can be restarted.");
    }

    void shownDirectoryDeletedWhileRunning_data()
    {
        QTest::addColumn<bool>("holdsSettings"); // the current directory, with Gameboy.INI in it
        QTest::newRow("a ROM directory") << false;
        QTest::newRow("the directory of the settings file") << true;
    }
    void shownDirectoryDeletedWhileRunning()
    {
        QFETCH(bool, holdsSettings);
        if (holdsSettings && !testing::openFilesCanBeDeleted())
            QSKIP("this system deletes neither a process's current directory nor a file held open");
        testing::Sandbox box;
        const QString shown = holdsSettings ? box.path() : box.makeDir("roms");
        box.writeFile(holdsSettings ? "a.gb" : "roms/a.gb", "rom");
        box.writeFile("Gameboy.INI", settingsFile({"", "-x", "", stored(shown)}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QCOMPARE(main.dirDirectory->Path(), shown);
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(QDir(shown).removeRecursively());

        // The list still shows the entry: the click takes it as it is shown.
        testing::clickFile(*main.filFiles, "a.gb");
        const QString romPath = shown + host::Separator() + "a.gb";
        QCOMPARE(main.launcher().state().strRomPath, romPath);
        QCOMPARE(main.StatusBar1->Panels("text").text(), romPath);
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
            QVERIFY(!QFileInfo::exists(box.path("Gameboy.INI")));
        } else {
            // Saved; the repeat start-up then cannot list the directory, and says so.
            QCOMPARE(box.readFile("Gameboy.INI"), settingsFile({stored(romPath), "-x", "", stored(shown)}));
            QCOMPARE(box.messages.shown.size(), 1);
            QVERIFY2(box.messages.shown[0].prompt.contains(shown), qPrintable(box.messages.shown[0].prompt));
        }
    }

    void awkwardNamesReachTheEmulatorUnchanged()
    {
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        // Windows allows no quote in a name; there cmd.exe's specials stand in for the shell's.
        const bool quotesAllowed = host::Separator() == QLatin1String("/");
        const QString dirName = quotesAllowed ? QString::fromUtf8("-dé jà \"q\" $(touch made1); x")
                                              : QString::fromUtf8("-dé jà 'q' %PATH% & echo made1 ^x");
        const QString romName = quotesAllowed ? QString::fromUtf8("-rom 'ü' \"$(touch made2)\"; ls.gb")
                                              : QString::fromUtf8("-rom 'ü' !x! & (ls) ^& echo made2.gb");
        const QString dir = box.makeDir(dirName);
        box.writeFile(dirName + "/" + romName, "rom");
        const QString romPath = dir + host::Separator() + romName;
        QVERIFY2(stored(romPath).size() <= 126, qPrintable(romPath));

        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        main.dirDirectory->setPath(dir);
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.filFiles->ListCount(), 1);
        QCOMPARE(main.filFiles->List(0), romName);
        testing::clickFile(*main.filFiles, romName);
        QCOMPARE(main.StatusBar1->Panels("text").text(), romPath);
        forms.txtCommand().setText(QStringLiteral("-v \"two words\" $(touch made3);x"));
        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        QVERIFY(box.messages.shown.isEmpty());
        const QByteArray file = box.readFile("Gameboy.INI");
        QCOMPARE(file.left(2 + stored(romPath).size()), testing::record(stored(romPath)));
        QCOMPARE(file.mid(384), testing::record(stored(dir)));

        ui::Forms &again = box.start(); // a new run reads them back
        ui::frmMain &next = again.mainForm();
        QCOMPARE(next.launcher().state().strRomPath, romPath);
        QCOMPARE(next.StatusBar1->Panels("text").text(), romPath);
        QCOMPARE(next.dirDirectory->Path(), dir);
        QCOMPARE(next.filFiles->List(0), romName);

        QTest::mouseClick(next.cmdRun2, Qt::LeftButton);
        QVERIFY(box.messages.shown.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(dboy.runs(), (QList<QStringList>{{romPath, "-v", "two words", "$(touch", "made3);x"}}),
                                  testing::StandInEmulator::StartTimeoutMs);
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
        box.writeFile("Gameboy.INI", settingsFile({stored(box.path("roms/a.gb")), "-x",
                                                   stored(box.path("shots")), stored(box.path("roms"))}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        qsizetype descriptors = 0;
        qint64 resident = 0;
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
        QVERIFY2(testing::openHandles() <= descriptors + 2,
                 qPrintable(QStringLiteral("%1 handles open, %2 after 10 runs").arg(testing::openHandles()).arg(descriptors)));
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
        box.writeFile("Gameboy.INI", settingsFile({"/old/long/path/rom.gb", "-old -options", "/old/shots", stored(roms)}));
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        main.launcher().state().strRomPath = QStringLiteral("/n.gb");
        forms.txtCommand().setText(QStringLiteral("-n"));
        forms.txtScreen().setText(QString());
        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        // Read at once through a handle of its own, before any other event runs.
        QFile file(box.path("Gameboy.INI"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.mid(0, 7), testing::record("/n.gb"));
        QCOMPARE(bytes.mid(128, 4), testing::record("-n"));
        QCOMPARE(bytes.mid(256, 2), testing::record(""));
        QCOMPARE(bytes.mid(384), testing::record(stored(roms)));
        QVERIFY(box.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
