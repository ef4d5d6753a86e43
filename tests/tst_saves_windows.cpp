// Saves on Windows, of what only it has: a sharing lock another program holds, and the
// read-only mark.

#include "support/Sandbox.h"
#include "support/Saves.h"

#include <core/Launcher.h>

#include <QTest>

#include <windows.h>

using testing::boxesIn;
using testing::LauncherProcess;
using testing::record;
using testing::settingsFile;
using testing::warningStyle;

class TestSavesWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whether a save can be made is asked when it is made: a program that holds the file
    // without letting others write it fails only the saves made meanwhile.
    void sharingLockTakenAndReleased()
    {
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
    }

    // The read-only mark, set before the run or during it, keeps every save out; a save keeps
    // the file's other marks.
    void readOnlyMark()
    {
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
            QVERIFY2(said.size() == 1 && said[0].startsWith(warningStyle()), qPrintable(said.join(" / ")));
            launcher.run("answer yes");
            QVERIFY(launcher.run("exit").contains("ended"));
            QCOMPARE(launcher.finish(), QString());
        }
        QCOMPARE(box.readFile(core::SettingsFileName), saved);
        SetFileAttributesW(wideIni, FILE_ATTRIBUTE_NORMAL);
    }
};

QTEST_MAIN(TestSavesWindows)
#include "tst_saves_windows.moc"
