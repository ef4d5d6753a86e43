// Names on Windows that a plain path would change: the "\\?\" form the system is handed for a
// path the user sees, and folders ending in a dot or a blank, or deeper than MAX_PATH, the
// whole way through the program.

#include "support/Sandbox.h"
#include "support/StandInEmulator.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/os/Windows_p.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <windows.h>

using testing::bitmapBytes;

namespace {

// Made in the "\\?\" form, written out here, so that a trailing dot or blank stays part of the
// name and a path may be longer than MAX_PATH.
std::wstring exactly(const QString &absolute)
{
    return L"\\\\?\\" + QDir::toNativeSeparators(absolute).toStdWString();
}

void makeExactDirectory(const QString &path)
{
    if (!testing::makeDirectoryExactly(path))
        qFatal("cannot make %s: error %lu", qPrintable(path), GetLastError());
}

void writeExactFile(const QString &path, const QByteArray &content)
{
    const HANDLE file = CreateFileW(exactly(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, content.constData(), DWORD(content.size()), &written, nullptr)
        || written != DWORD(content.size()))
        qFatal("cannot write %s: error %lu", qPrintable(path), GetLastError());
    CloseHandle(file);
}

} // namespace

class TestNamesWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the system is handed for a path the user sees: the form that keeps every name.
    void systemPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("handed");
        QTest::newRow("drive path") << R"(C:\roms\a.gb)" << R"(\\?\C:\roms\a.gb)";
        QTest::newRow("trailing dots and blanks kept") << R"(C:\roms.\a.gb. )" << R"(\\?\C:\roms.\a.gb. )";
        QTest::newRow("three dots are a name") << R"(C:\...\a.gb)" << R"(\\?\C:\...\a.gb)";
        QTest::newRow("device name") << R"(C:\roms\con)" << R"(\\?\C:\roms\con)";
        QTest::newRow("slashes and doubled separators") << R"(C:/roms//a.gb)" << R"(\\?\C:\roms\a.gb)";
        QTest::newRow("ROM at a drive root") << R"(C:\\a.gb)" << R"(\\?\C:\a.gb)";
        QTest::newRow("drive root") << R"(c:\)" << R"(\\?\c:\)";
        QTest::newRow("dot and dot-dot") << R"(C:\roms\.\x\..\a.gb)" << R"(\\?\C:\roms\a.gb)";
        QTest::newRow("dot-dot above the root") << R"(C:\..\a.gb)" << R"(\\?\C:\a.gb)";
        QTest::newRow("UNC") << R"(\\server\share\roms.\a.gb)" << R"(\\?\UNC\server\share\roms.\a.gb)";
        QTest::newRow("UNC with slashes") << R"(//server/share/a.gb)" << R"(\\?\UNC\server\share\a.gb)";
        QTest::newRow("dot-dot above a share") << R"(\\server\share\..\a.gb)" << R"(\\?\UNC\server\share\a.gb)";
        QTest::newRow("already in that form") << R"(\\?\C:\x.\..)" << R"(\\?\C:\x.\..)";
        QTest::newRow("a named pipe") << R"(\\.\pipe\shot1.bmp)" << R"(\\.\pipe\shot1.bmp)";
        QTest::newRow("empty") << "" << "";
    }
    void systemPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, handed);
        QCOMPARE(host::win::systemPath(path), handed);
    }

    // A relative path is taken from the current folder, and one from the root of its drive.
    void relativeSystemPaths()
    {
        testing::Sandbox box; // the current folder
        QCOMPARE(host::win::systemPath("roms.\\a.gb "), "\\\\?\\" + box.path() + "\\roms.\\a.gb ");
        QCOMPARE(host::win::systemPath("..\\x"), "\\\\?\\" + QDir::toNativeSeparators(QFileInfo(box.path()).path()) + "\\x");
        QCOMPARE(host::win::systemPath("\\roms"), "\\\\?\\" + box.path().left(2) + "\\roms");
        QCOMPARE(host::win::systemPath(box.path().left(2) + "roms."), "\\\\?\\" + box.path() + "\\roms.");
    }

    // Names that a plain path would change, the whole way through the program: a trailing dot
    // or blank (a plain "roms." reads "roms", which is there as well), and a path longer than
    // MAX_PATH.
    void namesThatPlainPathsChange_data()
    {
        QTest::addColumn<QString>("romDir");
        QTest::addColumn<QString>("shotDir");
        QTest::newRow("folders ending in a dot") << "roms." << "shots.";
        QTest::newRow("folders ending in a blank") << "roms " << "shots ";
        QString deep = QStringLiteral("deep");
        for (char c = 'a'; c < 'f'; ++c)
            deep += QLatin1Char('\\') + QString(60, QLatin1Char(c));
        QTest::newRow("paths over 260 characters") << deep + "\\roms" << deep + "\\shots.";
    }
    void namesThatPlainPathsChange()
    {
        QFETCH(QString, romDir);
        QFETCH(QString, shotDir);
        testing::Sandbox box;
        testing::StandInEmulator dboy(box);
        const QString roms = box.path(romDir);
        const QString shots = box.path(shotDir);
        QString made = box.path();
        for (const QString &name : shotDir.split('\\')) {
            made += '\\' + name;
            if (!QFileInfo(made).isDir())
                makeExactDirectory(made);
        }
        makeExactDirectory(roms);
        // Beside each folder, the one a plain path would lead to, with decoys of the same names.
        const QString plainRoms = QString(roms).remove(QRegularExpression("[. ]+$"));
        const QString plainShots = QString(shots).remove(QRegularExpression("[. ]+$"));
        const QStringList names = {"dot.gb.", "blank.gb ", "plain.gb"};
        const QList<QColor> colors = {Qt::red, Qt::green, Qt::blue};
        QDir().mkpath(plainRoms);
        QDir().mkpath(plainShots);
        if (plainRoms != roms)
            writeExactFile(plainRoms + "\\decoy.gb", "rom");
        for (qsizetype i = 0; i < names.size(); ++i) {
            writeExactFile(roms + '\\' + names[i], "rom");
            writeExactFile(shots + '\\' + names[i] + "1.bmp", bitmapBytes(colors[i]));
            writeExactFile(shots + '\\' + names[i] + "2.bmp", bitmapBytes(colors[i].darker()));
            if (plainShots != shots)
                writeExactFile(plainShots + '\\' + names[i] + "1.bmp", bitmapBytes(Qt::black));
        }
        QVERIFY2(roms.size() > MAX_PATH || plainRoms != roms, "the test makes no name a plain path changes");
        box.writeFile(core::SettingsFileName, testing::settingsFile({"", "-x", "", ""}));

        // Typed and chosen in this run, as a path this long cannot be saved.
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        forms.txtScreen().setText(shots);
        box.program.runEvent([&] { main.dirDirectory->setPath(roms); });
        QCOMPARE(main.dirDirectory->Path(), roms);
        QCOMPARE(main.filFiles->Path(), roms);
        main.cboFileType->setFocus();
        QTest::keyClick(main.cboFileType->lineEdit(), Qt::Key_Down); // All Files
        QCOMPARE(main.filFiles->Pattern(), QStringLiteral("*.*"));
        QStringList listed;
        for (int i = 0; i < main.filFiles->ListCount(); ++i)
            listed.append(main.filFiles->List(i));
        QCOMPARE(listed, (QStringList{"blank.gb ", "dot.gb.", "plain.gb"}));

        for (qsizetype i = 0; i < names.size(); ++i) {
            testing::clickFile(*main.filFiles, names[i]);
            const QString rom = roms + '\\' + names[i];
            QCOMPARE(main.launcher().state().strRomPath, rom);
            QCOMPARE(main.Picture1->picture().pixel(3, 3), colors[i].rgb());
            QCOMPARE(main.Picture2->picture().pixel(3, 3), colors[i].darker().rgb());
            QTest::mouseClick(main.cmdRun2, Qt::LeftButton);
            // The emulator is handed the path as the user sees it.
            QTRY_VERIFY(dboy.runs().contains(QStringList{rom, "-x"}));
        }
        QVERIFY(box.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestNamesWindows)
#include "tst_names_windows.moc"
