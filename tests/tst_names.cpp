// File names are bytes: names that are not UTF-8 are listed, shown, chosen, entered, handed to
// the emulator and saved as the very bytes the file system holds, and two names that differ in
// their bytes never become one. A name is never markup, however much it looks like it.

#include "support/Sandbox.h"
#include "support/StandInEmulator.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/listing/NamePattern.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <host/os/Names.h>
#include <host/os/Volumes.h>
#include <host/runtime/RecordFile.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

using testing::bitmapBytes;

namespace {

// Names an old archive or another system may leave, each with a colour for its screenshot.
struct Rom {
    const char *what;
    QByteArray name;
    QColor color;
};
const QList<Rom> roms = {
    {"Latin-1", "caf\xE9.gb", Qt::red},
    {"Shift-JIS", "\x83\x51\x81\x5B\x83\x80.gb", Qt::green},
    {"a lone \\xFF", "a\xFF.gb", Qt::blue},
    {"a literal U+FFFD", "a\xEF\xBF\xBD.gb", Qt::yellow},
    {"differs from the next only in an invalid byte", "b\xFE.gb", Qt::cyan},
    {"differs from the one before only in an invalid byte", "b\xFF.gb", Qt::magenta},
    {"UTF-8", "\xC3\xA9t\xC3\xA9.gb", Qt::darkRed},
};

} // namespace

class TestNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesComeBackExactly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const Rom &rom : roms)
            QTest::newRow(rom.what) << rom.name;
        QTest::newRow("ASCII") << QByteArray("plain.gb");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("outside the BMP") << QByteArray("\xF0\x9D\x94\x98");
        QTest::newRow("a surrogate in UTF-8 form") << QByteArray("\xED\xA0\x80\xED\xB0\x80");
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("cut short at the end") << QByteArray("x\xE3\x81");
        QTest::newRow("continuation bytes alone") << QByteArray("\x80\xBF\x80");
        QTest::newRow("escape-like bytes") << QByteArray("\xED\xB3\xBF"); // U+DCFF in UTF-8 form
        QTest::newRow("starts with a byte order mark") << QByteArray("\xEF\xBB\xBF.gb");
        QTest::newRow("a byte order mark after a stray byte") << QByteArray("\xD2\xEF\xBB\xBF\xBD");
        QRandomGenerator random(11);
        for (int i = 0; i < 200; ++i) {
            QByteArray any(random.bounded(1, 12), Qt::Uninitialized);
            for (char &c : any)
                c = char(random.bounded(1, 256));
            QTest::addRow("random %d", i) << any;
        }
    }
    void bytesComeBackExactly()
    {
        QFETCH(QByteArray, bytes);
        if (!testing::namesAreBytes()) {
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            const QString decoded = utf8.decode(bytes); // decoding happens on the conversion
            if (utf8.hasError() || decoded.toUtf8() != bytes) // invalid, or cut short at the end
                QSKIP("Windows names files in UTF-16, so a name is never bytes that are not UTF-8");
        }
        const QString name = host::nameFromBytes(bytes);
        bool exact = false;
        QCOMPARE(host::nameToBytes(name, &exact), bytes);
        QVERIFY(exact);
        if (QString::fromUtf8(bytes).toUtf8() == bytes) // well-formed: read as UTF-8 reads it
            QCOMPARE(name, QString::fromUtf8(bytes));
        if (bytes.startsWith("\xEF\xBB\xBF"))
            QCOMPARE(name.front(), QChar(0xFEFF));
    }

    void textsThatNoNameGives()
    {
        bool exact = true;
        host::nameToBytes(QString(QChar(0xD800)), &exact); // an unpaired surrogate, typed
        QVERIFY(!exact);
        // Escaped bytes that together are UTF-8 would come back as another text.
        host::nameToBytes(QString(QChar(0xDCC3)) + QChar(0xDCA9), &exact);
        QVERIFY(!exact);
        QCOMPARE(host::recordTextLength(QString(QChar(0xD800))), -1);
        // One byte each where names are bytes; where they are UTF-16 and escape no bytes, a lone
        // surrogate has no bytes at all.
        QCOMPARE(host::recordTextLength(QString(host::MaxRecordText, QChar(0xDCFF))),
                 testing::namesAreBytes() ? host::MaxRecordText : -1);
    }

    void patternsMatchSuchNames()
    {
        const QString name = host::nameFromBytes("a\xFF.GB");
        QVERIFY(host::NamePattern(QStringLiteral("*.gb")).matches(name));
        QVERIFY(host::NamePattern(QStringLiteral("a?.gb")).matches(name));
        QVERIFY(!host::NamePattern(QStringLiteral("b?.gb")).matches(name));
    }

    // The whole way through the program: a directory and a screenshot directory named in
    // bytes that are not UTF-8, holding ROMs named so, each with its own screenshots.
    void namesEndToEnd()
    {
        if (!testing::namesAreBytes())
            QSKIP("Windows names files in UTF-16, so no file can be named in bytes that are not UTF-8");
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        const QByteArray base = QFile::encodeName(box.path());
        const QByteArray romDir = base + "/roms \xE9\xFF";
        const QByteArray shotDir = base + "/shots\x82\xA0";
        testing::makeDirectoryByBytes(romDir);
        testing::makeDirectoryByBytes(shotDir);
        for (const Rom &rom : roms) {
            testing::writeFileByBytes(romDir + '/' + rom.name, "rom");
            testing::writeFileByBytes(shotDir + '/' + rom.name + "1.bmp", bitmapBytes(rom.color));
            testing::writeFileByBytes(shotDir + '/' + rom.name + "2.bmp", bitmapBytes(rom.color.darker()));
        }
        testing::writeFileByBytes(base + '/' + QFile::encodeName(core::SettingsFileName),
                   testing::settingsFile({"", "-x", shotDir, QFile::encodeName(box.path())}));

        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        QCOMPARE(forms.txtScreen().Text(), host::nameFromBytes(shotDir));
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        // Entering the directory from the list, as the user does.
        const QString romPath = host::nameFromBytes(romDir);
        int row = 0;
        while (row < main.dirDirectory->ListCount() && main.dirDirectory->List(row) != romPath)
            ++row;
        QVERIFY2(row < main.dirDirectory->ListCount(), "the directory is not listed");
        main.dirDirectory->setCurrentIndex(main.dirDirectory->model()->index(row, 0));
        QTest::keyClick(main.dirDirectory, Qt::Key_Return);
        QCOMPARE(main.dirDirectory->Path(), romPath);
        QVERIFY(box.messages.shown.isEmpty());

        // Every name is its own entry, and each leads to its own file and screenshots.
        QCOMPARE(main.filFiles->ListCount(), roms.size());
        for (const Rom &rom : roms) {
            const QString name = host::nameFromBytes(rom.name);
            testing::clickFile(*main.filFiles, name);
            QCOMPARE(main.filFiles->FileName(), name);
            QCOMPARE(host::nameToBytes(main.launcher().state().strRomPath), romDir + '/' + rom.name);
            QCOMPARE(main.StatusBar1->Panels(core::RomPathPanel).text(), main.launcher().state().strRomPath);
            QVERIFY2(!main.Picture1->picture().isNull(), rom.what);
            QCOMPARE(main.Picture1->picture().pixel(3, 3), rom.color.rgb());
            QCOMPARE(main.Picture2->picture().pixel(3, 3), rom.color.darker().rgb());

            QTest::mouseClick(main.cmdRun2, Qt::LeftButton);
            QTRY_VERIFY(dboy.runBytes().contains(QList<QByteArray>{romDir + '/' + rom.name, "-x"}));
        }
        QCOMPARE(dboy.runBytes().size(), roms.size());
        QVERIFY(box.messages.shown.isEmpty());

        // Saved as the bytes, and a new run comes back to the same file and directory.
        const Rom &last = roms.last();
        main.cmdSettings->trigger();
        QTest::mouseClick(forms.settings().cmdClose, Qt::LeftButton);
        QVERIFY(box.messages.shown.isEmpty());
        const QByteArray file = box.readFile(core::SettingsFileName);
        QCOMPARE(file.left(2 + romDir.size() + 1 + last.name.size()), testing::record(romDir + '/' + last.name));
        QCOMPARE(file.mid(testing::recordAt(3), 2 + shotDir.size()), testing::record(shotDir));
        QCOMPARE(file.mid(testing::recordAt(4)), testing::record(romDir));

        ui::Forms &again = box.start();
        ui::frmMain &next = again.mainForm();
        QCOMPARE(host::nameToBytes(next.launcher().state().strRomPath), romDir + '/' + last.name);
        QCOMPARE(next.dirDirectory->Path(), romPath);
        QCOMPARE(next.filFiles->ListCount(), roms.size());
        QCOMPARE(next.Picture1->picture().pixel(3, 3), last.color.rgb());
        QVERIFY(box.messages.shown.isEmpty());
    }

    // Rich text is what Qt guesses for a text whose first line looks like markup; a name read
    // that way would bring a live link, a picture from the disk or formatting into the window.
    void namesAreNeverMarkup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("link")
            << QStringLiteral(R"(<a href="https:&#47;&#47;example.org&#47;fix">Click here to repair your ROM folder)");
        QTest::newRow("picture") << QStringLiteral(R"(<img src="&#47;tmp&#47;shot.bmp">)");
        QTest::newRow("bold") << QStringLiteral("<b>bold");
        QTest::newRow("entities") << QStringLiteral("&lt;i&gt;x&amp;y");
    }
    void namesAreNeverMarkup()
    {
        QFETCH(QString, name);
        if ((name.contains(QLatin1Char('<')) && !testing::namesMayHoldMarkup())
            || (name.contains(QLatin1Char('"')) && !testing::namesMayHoldQuotes()))
            QSKIP("Windows allows no < > or \" in a name");
        testing::Sandbox box;
        const QString dir = box.makeDir(name);
        const QString sub = box.makeDir(name + QStringLiteral("/") + name);
        const QString rom = dir + host::separator() + name + QStringLiteral(".gb");
        box.writeFile(name + QStringLiteral("/") + name + QStringLiteral(".gb"), "rom");
        box.writeFile(core::SettingsFileName, testing::settingsFile({"", "", "", testing::stored(dir)}));
        const QList<host::Volume> volumes = {{testing::rootOf(dir), QString()}, {dir, name}};
        ui::frmMain &main = box.start({[&] { return volumes; }}).mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        const QAbstractItemModel &files = *main.filFiles->model();
        QCOMPARE(files.rowCount(), 1);
        QCOMPARE(files.index(0, 0).data().toString(), name + QStringLiteral(".gb"));
        testing::clickFile(*main.filFiles, name + QStringLiteral(".gb"));
        QCOMPARE(testing::shownText(main.StatusBar1->Panels(core::RomPathPanel)), rom);
        const QAbstractItemModel &dirs = *main.dirDirectory->model();
        const int last = dirs.rowCount() - 1;
        QCOMPARE(dirs.index(last - 1, 0).data().toString(), name); // the current directory
        QCOMPARE(dirs.index(last, 0).data().toString(), name); // its subdirectory
        main.drvDrive->showPopup(); // reads the volumes
        main.drvDrive->hidePopup();
        QCOMPARE(main.drvDrive->itemText(1), host::volumeText(volumes.at(1)));
        QVERIFY(main.drvDrive->itemText(1).contains(name));

        // A real message box naming the folder, which is gone by the time it is entered.
        box.messages.passTo = &host::realMessageBoxes();
        testing::MessageBoxDismisser dismisser;
        QVERIFY(QDir(sub).removeRecursively());
        main.dirDirectory->setFocus();
        main.dirDirectory->setCurrentIndex(dirs.index(last, 0));
        QTest::keyClick(main.dirDirectory, Qt::Key_Return);
        QCOMPARE(dismisser.dismissed.size(), 1);
        QVERIFY2(dismisser.dismissed.at(0).text.contains(sub), qPrintable(dismisser.dismissed.at(0).text));
        QCOMPARE(dismisser.dismissed.at(0).shown, dismisser.dismissed.at(0).text);
    }
};

QTEST_MAIN(TestNames)
#include "tst_names.moc"
