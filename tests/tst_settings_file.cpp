// The settings file, byte for byte: what a save writes and what a load makes of any file.

#include "support/LauncherFixture.h"
#include "support/Sandbox.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/DirListBox.h>
#include <host/os/Names.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QTest>

using testing::record;
using testing::settingsFile;
using testing::stored;

namespace {

// How a byte that is no part of a UTF-8 sequence is carried in a text.
QString escaped(uchar byte)
{
    return QString(QChar(char16_t(0xDC00 + byte)));
}

// Where names are bytes (Linux) the settings file holds them as they are: UTF-8, and a byte that
// is no part of UTF-8 as itself. On Windows it holds the ANSI code page; the tests know the
// bytes of Windows-1252, the code page of Western systems and of Wine. Each case gives both as
// written out, and the one that holds here is the expected file.
enum class Encoding { NameBytes, Windows1252, Other };

Encoding recordEncoding()
{
    if (testing::namesAreBytes())
        return Encoding::NameBytes;
    return testing::ansiCodePage() == 1252 ? Encoding::Windows1252 : Encoding::Other;
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("values"); // ROM path, options, screenshot dir, directory
        // What Windows-1252 makes of the same bytes, where that differs.
        QTest::addColumn<QStringList>("windows1252");
        const QByteArray full126(126, 'x');
        QTest::newRow("four records") << settingsFile({"/r/a.gb", "-x", "/s", "DIR"})
                                      << QStringList{"/r/a.gb", "-x", "/s", "DIR"} << QStringList();
        QTest::newRow("empty texts") << settingsFile({"", "", "", ""}) << QStringList{"", "", "", ""} << QStringList();
        QTest::newRow("126 bytes read whole") << settingsFile({full126, "", "", ""})
                                              << QStringList{QString(full126), "", "", ""} << QStringList();
        QTest::newRow("ends right after record 4's text")
            << settingsFile({"a", "b", "c", "d"}).left(testing::recordAt(4) + 3) << QStringList{"a", "b", "c", "d"}
            << QStringList();
        QTest::newRow("record 4 cut short") << settingsFile({"a", "b", "c", "dir"}).left(testing::recordAt(4) + 3)
                                            << QStringList{"a", "b", "c", ""} << QStringList();
        QTest::newRow("two records only") << settingsFile({"a", "b"}) << QStringList{"a", "b", "", ""} << QStringList();
        QByteArray foreign = settingsFile({"a", "b", "c", "d"});
        foreign[testing::recordAt(2)] = char(200); // a length no record can hold
        QTest::newRow("length above 126") << foreign << QStringList{"a", "", "c", "d"} << QStringList();
        QByteArray negative = settingsFile({"a", "b", "c", "d"});
        negative[1] = char(0xFF);
        QTest::newRow("negative length") << negative << QStringList{"", "b", "c", "d"} << QStringList();
        QTest::newRow("one stray byte") << QByteArray("\x05") << QStringList{"", "", "", ""} << QStringList();
        // Read as they are where names are bytes, so that a path in such bytes still names its
        // file; in a code page every byte is a letter.
        QTest::newRow("bytes that are no UTF-8")
            << settingsFile({"/r/\xff\xfe.gb", QByteArray(100, '\x80'), "c", "caf\xe9"})
            << QStringList{"/r/" + escaped(0xFF) + escaped(0xFE) + ".gb", QString(100, escaped(0x80).front()),
                           "c", "caf" + escaped(0xE9)}
            << QStringList{QString::fromUtf8("/r/ÿþ.gb"), QString(100, QChar(0x20AC)), "c", QString::fromUtf8("café")};
        QTest::newRow("UTF-8 letters")
            << settingsFile({"/r/\xc3\xa9t\xc3\xa9.gb", "", "", ""})
            << QStringList{QString::fromUtf8("/r/été.gb"), "", "", ""}
            << QStringList{QString::fromUtf8("/r/Ã©tÃ©.gb"), "", "", ""};
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, values);
        QFETCH(QStringList, windows1252);
        if (!windows1252.isEmpty()) {
            if (recordEncoding() == Encoding::Other)
                QSKIP("the tests know the letters of no other code page than Windows-1252");
            if (recordEncoding() == Encoding::Windows1252)
                values = windows1252;
        }
        testing::Sandbox box;
        box.writeFile(core::SettingsFileName, file);
        testing::LauncherFixture fixture(box.program);
        box.program.runEvent([&] { fixture.launcher.Form_Load(); });
        const core::LauncherState &s = fixture.launcher.state();
        QCOMPARE(s.strSavedRom, values[0]);
        QCOMPARE(s.strRomPath, values[0]);
        QCOMPARE(fixture.status.Panels(core::RomPathPanel).text(), values[0]);
        QCOMPARE(fixture.command.Text(), values[1]);
        QCOMPARE(fixture.screen.Text(), values[2]);
        QCOMPARE(s.strSavedDir, values[3]);
        QVERIFY(box.messages.shown.isEmpty()); // content never stops start-up
    }

    void saveWritesEachRecordAtItsOffset_data()
    {
        QTest::addColumn<QStringList>("values"); // ROM path, options, screenshot dir
        // The bytes each is saved as where names are bytes, and in Windows-1252: none where that
        // cannot hold them.
        QTest::addColumn<QByteArrayList>("nameBytes");
        QTest::addColumn<QByteArrayList>("windows1252");
        const auto same = [](const QStringList &ascii) {
            return QByteArrayList{ascii[0].toLatin1(), ascii[1].toLatin1(), ascii[2].toLatin1()};
        };
        const QStringList empty{"", "", ""};
        QTest::newRow("empty") << empty << same(empty) << same(empty);
        const QStringList plain{"/a.gb", "-x", "/s"};
        QTest::newRow("short") << plain << same(plain) << same(plain);
        const QStringList full{QString(126, 'r'), QString(126, 'o'), QString(126, 's')};
        QTest::newRow("126 bytes each") << full << same(full) << same(full);
        QTest::newRow("non-ASCII")
            << QStringList{QString::fromUtf8("/r/日本語 ä.gb"), QString::fromUtf8("-t «x»"), QString::fromUtf8("/s/é")}
            << QByteArrayList{"/r/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xc3\xa4.gb", "-t \xc2\xabx\xc2\xbb", "/s/\xc3\xa9"}
            << QByteArrayList();
        QTest::newRow("Latin letters")
            << QStringList{QString::fromUtf8("/r/été ä.gb"), QString::fromUtf8("-t «x»"), QString::fromUtf8("/s/é")}
            << QByteArrayList{"/r/\xc3\xa9t\xc3\xa9 \xc3\xa4.gb", "-t \xc2\xabx\xc2\xbb", "/s/\xc3\xa9"}
            << QByteArrayList{"/r/\xe9t\xe9 \xe4.gb", "-t \xabx\xbb", "/s/\xe9"};
        // One byte each: as replacement characters they would take 378 bytes.
        QTest::newRow("126 bytes that are no UTF-8")
            << QStringList{"/" + QString(125, escaped(0xFF).front()), "-" + escaped(0x80), "/s" + escaped(0xE9)}
            << QByteArrayList{"/" + QByteArray(125, '\xff'), "-\x80", "/s\xe9"} << QByteArrayList();
    }
    void saveWritesEachRecordAtItsOffset()
    {
        QFETCH(QStringList, values);
        QFETCH(QByteArrayList, nameBytes);
        QFETCH(QByteArrayList, windows1252);
        QByteArrayList expected;
        switch (recordEncoding()) {
        case Encoding::NameBytes: expected = nameBytes; break;
        case Encoding::Windows1252: expected = windows1252; break;
        case Encoding::Other:
            if (windows1252 == nameBytes)
                expected = nameBytes; // ASCII, the same in every code page
            break;
        }
        if (expected.isEmpty())
            QSKIP("the settings file's encoding here cannot hold these letters, or the tests do not "
                  "know its bytes; valueThatDoesNotFitWritesNothing covers the save that then fails");
        testing::Sandbox box;
        const QString dir = box.makeDir("roms");
        box.writeFile(core::SettingsFileName, settingsFile({expected[0], "", "", stored(dir)}));
        ui::Forms &forms = box.start();
        QCOMPARE(forms.mainForm().launcher().state().strRomPath, values[0]); // read as it was written
        forms.txtCommand().setText(values[1]);
        forms.txtScreen().setText(values[2]);
        try {
            forms.mainForm().SaveRecord();
        } catch (const host::RuntimeError &error) {
            QFAIL(qPrintable(QStringLiteral("the save failed: ") + error.description()));
        }

        const QByteArray file = box.readFile(core::SettingsFileName);
        // Read while this launcher still holds the file, as another program would.
        expected.append(stored(dir));
        for (int n = 0; n < 4; ++n)
            QCOMPARE(file.mid(testing::recordAt(n + 1), 2 + expected[n].size()), record(expected[n]));
        QCOMPARE(file.size(), testing::recordAt(4) + 2 + expected[3].size());

        // A new run reads every value back as it was.
        ui::Forms &again = box.start();
        QCOMPARE(again.mainForm().launcher().state().strRomPath, values[0]);
        QCOMPARE(again.txtCommand().Text(), values[1]);
        QCOMPARE(again.txtScreen().Text(), values[2]);
        QCOMPARE(again.mainForm().dirDirectory->Path(), dir);
    }

    void valueThatDoesNotFitWritesNothing_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("tooLong"); // else a letter the encoding lacks
        QTest::newRow("ROM path of 127 bytes") << 0 << QString(127, 'r') << "ROM path" << true;
        QTest::newRow("options of 127 bytes") << 1 << QString(127, 'o') << "emulator options" << true;
        // 127 bytes of "é": two bytes each in UTF-8, one in Windows-1252.
        if (recordEncoding() != Encoding::Other) {
            const qsizetype perLetter = recordEncoding() == Encoding::NameBytes ? 2 : 1;
            QTest::newRow("non-ASCII letters past 126 bytes")
                << 2 << QString(126 / perLetter + 1, QChar(0xE9)) << "screenshot directory" << true;
        }
        QTest::newRow("unencodable character") << 1 << QString(QChar(0xD800)) << "emulator options" << false;
        if (recordEncoding() == Encoding::Windows1252)
            QTest::newRow("letters the code page lacks") << 0 << QString::fromUtf8("/r/日本.gb") << "ROM path" << false;
        QTest::newRow("deep directory") << 3 << QString(130, 'd') << "ROM directory" << true;
    }
    void valueThatDoesNotFitWritesNothing()
    {
        QFETCH(int, which);
        QFETCH(QString, value);
        QFETCH(QString, named);
        QFETCH(bool, tooLong);
        testing::Sandbox box;
        const QByteArray before = settingsFile({"/old.gb", "-old", "/old", ""});
        box.writeFile(core::SettingsFileName, before);
        ui::Forms &forms = box.start();
        switch (which) {
        case 0: forms.mainForm().launcher().state().strRomPath = value; break;
        case 1: forms.txtCommand().setText(value); break;
        case 2: forms.txtScreen().setText(value); break;
        case 3: forms.mainForm().dirDirectory->setPath(box.makeDir(value.left(60) + "/" + value.mid(60))); break;
        }
        try {
            forms.mainForm().SaveRecord();
            QFAIL("the save did not fail");
        } catch (const host::RuntimeError &error) {
            QVERIFY2(error.description().contains(named), qPrintable(error.description()));
            if (tooLong)
                QVERIFY2(error.description().contains(QStringLiteral("126")), qPrintable(error.description()));
        }
        QCOMPARE(box.readFile(core::SettingsFileName), before);
    }
};

QTEST_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
