// The settings file, byte for byte: what a save writes and what a load makes of any file.

#include "support/LauncherFixture.h"
#include "support/Sandbox.h"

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

#include <algorithm>

using testing::record;
using testing::settingsFile;
using testing::stored;

namespace {

// How a byte that is no part of a UTF-8 sequence is carried in a text.
QString escaped(uchar byte)
{
    return QString(QChar(char16_t(0xDC00 + byte)));
}

// Records hold the bytes of file names where names are bytes (Linux); on Windows they are in
// the ANSI code page, where every byte is a character.
bool recordsAreNameBytes()
{
    bool ok = false;
    return host::toRecordBytes(escaped(0xFF), &ok) == "\xff" && ok;
}

bool encodable(const QString &text)
{
    bool ok = false;
    host::toRecordBytes(text, &ok);
    return ok;
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("values"); // ROM path, options, screenshot dir, directory
        QTest::addColumn<bool>("nameBytes");     // the row holds bytes that only file names read as they are
        const QByteArray full126(126, 'x');
        QTest::newRow("four records") << settingsFile({"/r/a.gb", "-x", "/s", "DIR"})
                                      << QStringList{"/r/a.gb", "-x", "/s", "DIR"} << false;
        QTest::newRow("empty texts") << settingsFile({"", "", "", ""}) << QStringList{"", "", "", ""} << false;
        QTest::newRow("126 bytes read whole") << settingsFile({full126, "", "", ""})
                                              << QStringList{QString(full126), "", "", ""} << false;
        QTest::newRow("ends right after record 4's text")
            << settingsFile({"a", "b", "c", "d"}).left(testing::recordAt(4) + 3) << QStringList{"a", "b", "c", "d"} << false;
        QTest::newRow("record 4 cut short") << settingsFile({"a", "b", "c", "dir"}).left(testing::recordAt(4) + 3)
                                            << QStringList{"a", "b", "c", ""} << false;
        QTest::newRow("two records only") << settingsFile({"a", "b"}) << QStringList{"a", "b", "", ""} << false;
        QByteArray foreign = settingsFile({"a", "b", "c", "d"});
        foreign[testing::recordAt(2)] = char(200); // a length no record can hold
        QTest::newRow("length above 126") << foreign << QStringList{"a", "", "c", "d"} << false;
        QByteArray negative = settingsFile({"a", "b", "c", "d"});
        negative[1] = char(0xFF);
        QTest::newRow("negative length") << negative << QStringList{"", "b", "c", "d"} << false;
        QTest::newRow("one stray byte") << QByteArray("\x05") << QStringList{"", "", "", ""} << false;
        // Read as they are, so that a path in such bytes still names its file.
        QTest::newRow("bytes that are no UTF-8")
            << settingsFile({"/r/\xff\xfe.gb", QByteArray(100, '\x80'), "c", "caf\xe9"})
            << QStringList{"/r/" + escaped(0xFF) + escaped(0xFE) + ".gb", QString(100, escaped(0x80).front()),
                           "c", "caf" + escaped(0xE9)} << true;
        QTest::newRow("8-bit text") << settingsFile({stored(QString::fromUtf8("/r/\xc3\xa9t\xc3\xa9.gb")), "", "", ""})
                                    << QStringList{QString::fromUtf8("/r/\xc3\xa9t\xc3\xa9.gb"), "", "", ""} << false;
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, values);
        QFETCH(bool, nameBytes);
        if (nameBytes && !recordsAreNameBytes())
            QSKIP("settings are stored in the ANSI code page here, where these bytes are letters");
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
        QTest::addColumn<QStringList>("values");
        QTest::newRow("empty") << QStringList{"", "", ""};
        QTest::newRow("short") << QStringList{"/a.gb", "-x", "/s"};
        QTest::newRow("126 bytes each")
            << QStringList{QString(126, 'r'), QString(126, 'o'), QString(126, 's')};
        QTest::newRow("non-ASCII") << QStringList{QString::fromUtf8("/r/日本語 ä.gb"), QString::fromUtf8("-t «x»"), QString::fromUtf8("/s/é")};
        QTest::newRow("Latin letters") << QStringList{QString::fromUtf8("/r/été ä.gb"), QString::fromUtf8("-t «x»"), QString::fromUtf8("/s/é")};
        // One byte each: as replacement characters they would take 378 bytes.
        QTest::newRow("126 bytes that are no UTF-8")
            << QStringList{"/" + QString(125, escaped(0xFF).front()), "-" + escaped(0x80), "/s" + escaped(0xE9)};
    }
    void saveWritesEachRecordAtItsOffset()
    {
        QFETCH(QStringList, values);
        if (!std::all_of(values.cbegin(), values.cend(), encodable))
            QSKIP("the settings file's encoding here cannot hold these letters; "
                  "valueThatDoesNotFitWritesNothing covers the save that then fails");
        testing::Sandbox box;
        const QString dir = box.makeDir("roms");
        box.writeFile(core::SettingsFileName, settingsFile({stored(values[0]), "", "", stored(dir)}));
        ui::Forms &forms = box.start();
        forms.txtCommand().setText(values[1]);
        forms.txtScreen().setText(values[2]);
        forms.mainForm().SaveRecord();

        const QByteArray file = box.readFile(core::SettingsFileName);
        // Read while this launcher still holds the file, as another program would.
        const QList<QByteArray> expected{stored(values[0]), stored(values[1]), stored(values[2]), stored(dir)};
        for (int n = 0; n < 4; ++n)
            QCOMPARE(file.mid(testing::recordAt(n + 1), 2 + expected[n].size()), record(expected[n]));
        QCOMPARE(file.size(), testing::recordAt(4) + 2 + stored(dir).size());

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
        QTest::newRow("ROM path of 127 bytes") << 0 << QString(127, 'r') << "ROM path";
        QTest::newRow("options of 127 bytes") << 1 << QString(127, 'o') << "emulator options";
        // 127 bytes or more of "é", however many bytes the encoding makes of one.
        const qsizetype perLetter = stored(QString(QChar(0xE9))).size();
        QTest::newRow("non-ASCII letters past 126 bytes")
            << 2 << QString(126 / perLetter + 1, QChar(0xE9)) << "screenshot directory";
        QTest::newRow("unencodable character") << 1 << QString(QChar(0xD800)) << "emulator options";
        if (!encodable(QString::fromUtf8("日本")))
            QTest::newRow("letters the code page lacks") << 0 << QString::fromUtf8("/r/日本.gb") << "ROM path";
        QTest::newRow("deep directory") << 3 << QString(130, 'd') << "ROM directory";
    }
    void valueThatDoesNotFitWritesNothing()
    {
        QFETCH(int, which);
        QFETCH(QString, value);
        QFETCH(QString, named);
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
            if (encodable(value))
                QVERIFY2(error.description().contains(QStringLiteral("126")), qPrintable(error.description()));
        }
        QCOMPARE(box.readFile(core::SettingsFileName), before);
    }
};

QTEST_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
