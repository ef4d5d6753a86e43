// Choosing a ROM: the current path, the file name taken from it, and the two screenshots.

#include "support/LauncherFixture.h"
#include "support/Sandbox.h"

#include <core/Launcher.h>
#include <host/controls/FileListBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/PictureBox.h>
#include <host/runtime/RuntimeError.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <ui/frmMain.h>

#include <QTest>

using testing::native;

namespace {

// Starts the launcher browsing `roms` with `shots` typed as the screenshot directory, shown so
// that files can be clicked.
ui::frmMain &browse(testing::Sandbox &box, const QString &roms, const QString &shots)
{
    ui::Forms &forms = box.start();
    ui::frmMain &main = forms.mainForm();
    forms.txtScreen().setText(shots);
    main.dirDirectory->setPath(roms);
    main.Show();
    if (!QTest::qWaitForWindowExposed(&main))
        qFatal("the main window was never shown");
    return main;
}

} // namespace

// Data-driven Qt test slots that check the launcher's Subtract step on hand-built paths, and then
// its file-click handler end to end, either through LauncherFixture or through the real main form.
class TestRomSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives start as the 1-based position just past the last native separator: in
    // "/roms/tetris.gb" the last separator is at 6, so the name starts at 7, and with no separator
    // at all the name starts at 1.
    void subtract_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("start"); // where the name begins
        QTest::newRow("plain") << native("/roms/tetris.gb") << "tetris.gb" << 7;
        // Two leading separators sit at positions 1 and 2, so only the last one counts and the
        // name starts at 3.
        QTest::newRow("drive root, doubled separator") << native("//tetris.gb") << "tetris.gb" << 3;
        QTest::newRow("no separator") << "tetris.gb" << "tetris.gb" << 1;
        QTest::newRow("empty") << "" << "" << 1;
        // A path ending in the separator leaves an empty name, with start one past the path's
        // length.
        QTest::newRow("trailing separator") << native("/roms/") << "" << 7;
        // The separators are at 1, 3, 4, 6, 7 and 8, so the name begins at 9.
        QTest::newRow("consecutive separators") << native("/a//b///Zelda.GB") << "Zelda.GB" << 9;
        // The expected name goes through native too, so this row compares like with like on each
        // platform.
        QTest::newRow("the other slash is a letter") << native("/roms/a\\b.gb") << native("a\\b.gb") << 7;
        // With 32765 letters the separator lands at 32766 and the name starts at 32767, the
        // largest value a 16-bit Integer holds.
        const QString far = QString(32765, 'a') + native("/x.gb"); // separator at 32766
        QTest::newRow("separator at 32766") << far << "x.gb" << 32767;
    }
    // A fixture without a window is enough here, since Subtract works only on the state fields set
    // and read below.
    void subtract()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(int, start);
        testing::Sandbox box;
        testing::LauncherFixture fixture(box.program);
        core::Launcher &launcher = fixture.launcher;
        launcher.state().strRomPath = path;
        launcher.Subtract();
        const core::LauncherState &s = launcher.state();
        QCOMPARE(s.strRomName, name);
        // strScan must still hold the whole path after the search, and intSlash must end at 0
        // whatever the path held.
        QCOMPARE(s.strScan, path);
        QCOMPARE(int(s.intStart.value()), start);
        QCOMPARE(int(s.intSlash.value()), 0);
    }
    // Each position puts the separator where the name's start would exceed 32767, so Subtract must
    // raise Overflow.
    void subtractOverflows_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("separator at 32767") << 32767;
        QTest::newRow("separator at 32768") << 32768;
        QTest::newRow("separator far past") << 40000;
    }
    void subtractOverflows()
    {
        QFETCH(int, position);
        testing::Sandbox box;
        testing::LauncherFixture fixture(box.program);
        core::Launcher &launcher = fixture.launcher;
        // A known name is set first, so the test can show that an overflowing Subtract leaves
        // strRomName as it was.
        launcher.state().strRomName = QStringLiteral("before");
        // position - 1 letters followed by the separator place it exactly at position.
        launcher.state().strRomPath = QString(position - 1, 'a') + native("/x.gb");
        try {
            launcher.Subtract();
            QFAIL("no overflow");
        } catch (const host::RuntimeError &error) {
            QCOMPARE(error.number(), host::err::Overflow);
        }
        QCOMPARE(launcher.state().strRomName, QStringLiteral("before"));
    }

    // Screenshots are looked up as the ROM's full file name followed by 1 or 2 and ".bmp", so
    // game.gb gives game.gb1.bmp and game.gb2.bmp.
    void screenshots_data()
    {
        QTest::addColumn<QString>("screenDir");  // relative to the sandbox; "" for an empty text
        QTest::addColumn<QStringList>("present"); // which of game.gb1.bmp, game.gb2.bmp exist
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::newRow("both") << "shots" << QStringList{"1", "2"} << true << true;
        QTest::newRow("only the first") << "shots" << QStringList{"1"} << true << false;
        QTest::newRow("only the second") << "shots" << QStringList{"2"} << false << true;
        QTest::newRow("directory missing") << "nowhere" << QStringList{} << false << false;
        // A file with the right name that holds text must leave the second picture empty and show
        // no message.
        QTest::newRow("garbage named .bmp") << "shots" << QStringList{"1", "garbage2"} << true << false;
        QTest::newRow("directory ends in the separator") << "shots/" << QStringList{"1", "2"} << true << true;
        QTest::newRow("empty directory text") << "" << QStringList{"1", "2"} << false << false;
        // The "short" entry writes game1.bmp, which drops the ROM's extension, so no picture is
        // found.
        QTest::newRow("named without the extension") << "shots" << QStringList{"short"} << false << false;
    }
    void screenshots()
    {
        QFETCH(QString, screenDir);
        QFETCH(QStringList, present);
        QFETCH(bool, first);
        QFETCH(bool, second);
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile("roms/game.gb", "rom");
        box.makeDir("shots");
        // The two real screenshots get different colours (red for 1, blue for 2), so the pixel
        // checks below catch the pictures being swapped.
        for (const QString &which : present) {
            if (which == "garbage2")
                box.writeFile("shots/game.gb2.bmp", "this is no picture");
            else if (which == "short")
                testing::writeBitmap(box.path("shots/game1.bmp"), QSize(8, 8), Qt::green);
            else
                testing::writeBitmap(box.path("shots/game.gb" + which + ".bmp"), QSize(160, 144),
                                     which == "1" ? Qt::red : Qt::blue);
        }
        testing::LauncherFixture fixture(box.program);
        // An empty row leaves the text box empty instead of passing the empty string through
        // box.path.
        fixture.screen.setText(screenDir.isEmpty() ? QString() : box.path(screenDir));
        fixture.dir.setPath(box.path("roms"));
        fixture.selectFile("game.gb");
        // The click handler is run through box.program.runEvent rather than being called straight,
        // after selectFile has chosen the entry.
        box.program.runEvent([&] { fixture.launcher.filFiles_Click(); });

        QCOMPARE(fixture.launcher.state().strRomPath, box.path("roms/game.gb"));
        // The chosen path must also be shown in the status bar's ROM path panel.
        QCOMPARE(fixture.status.Panels(core::RomPathPanel).text(), box.path("roms/game.gb"));
        QCOMPARE(fixture.launcher.state().strRomName, QStringLiteral("game.gb"));
        QCOMPARE(!fixture.picture1.picture().isNull(), first);
        QCOMPARE(!fixture.picture2.picture().isNull(), second);
        if (first)
            QCOMPARE(fixture.picture1.picture().pixelColor(0, 0), QColor(Qt::red));
        if (second)
            QCOMPARE(fixture.picture2.picture().pixelColor(0, 0), QColor(Qt::blue));
        // Any failure from a missing or unreadable screenshot must produce no message box.
        QVERIFY(box.messages.shown.isEmpty()); // a missing screenshot is silent
    }

    // A ROM without screenshots must clear both pictures left by the previous ROM, and no picture
    // may be kept from an earlier read.
    void anotherRomClearsAndEveryClickReadsAnew()
    {
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile("roms/a.gb", "rom");
        box.writeFile("roms/b.gb", "rom");
        box.makeDir("shots");
        testing::writeBitmap(box.path("shots/a.gb1.bmp"), QSize(16, 16), Qt::red);
        testing::writeBitmap(box.path("shots/a.gb2.bmp"), QSize(16, 16), Qt::red);
        // b.gb has no screenshot, so the click on it must empty both pictures.
        ui::frmMain &main = browse(box, box.path("roms"), box.path("shots"));

        testing::clickFile(*main.filFiles, "a.gb");
        QVERIFY(!main.Picture1->picture().isNull());
        testing::clickFile(*main.filFiles, "b.gb");
        QVERIFY(main.Picture1->picture().isNull());
        QVERIFY(main.Picture2->picture().isNull());

        // A replaced file shows its new picture on the next click of the same entry.
        testing::clickFile(*main.filFiles, "a.gb");
        // a.gb1.bmp is rewritten in yellow while a.gb is still selected, so only a fresh read on
        // the next click can show yellow.
        testing::writeBitmap(box.path("shots/a.gb1.bmp"), QSize(16, 16), Qt::yellow);
        testing::clickFile(*main.filFiles, "a.gb");
        QCOMPARE(main.Picture1->picture().pixelColor(0, 0), QColor(Qt::yellow));
    }

    // The screenshot directory is read from the text box at each click, with nothing saved in
    // between.
    void screenshotDirectoryTypedIsUsedAtOnce()
    {
        testing::Sandbox box;
        box.makeDir("roms");
        box.writeFile("roms/a.gb", "rom");
        box.makeDir("one");
        box.makeDir("two");
        testing::writeBitmap(box.path("two/a.gb1.bmp"), QSize(16, 16), Qt::red);
        ui::frmMain &main = browse(box, box.path("roms"), box.path("one"));
        testing::clickFile(*main.filFiles, "a.gb");
        QVERIFY(main.Picture1->picture().isNull());
        // Only the text box changes here, so the second click must take the new directory from it.
        box.forms().txtScreen().setText(box.path("two")); // typed, never saved
        testing::clickFile(*main.filFiles, "a.gb");
        QVERIFY(!main.Picture1->picture().isNull());
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestRomSelection)
#include "tst_rom_selection.moc"
