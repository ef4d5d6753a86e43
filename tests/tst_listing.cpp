// What the lists show of a directory: the fast sort and the shared read must give exactly
// what the plain definition gives, entry for entry and in the same order.

#include "support/Sandbox.h"
#include "support/System.h"

#include <host/controls/DirListBox.h>
#include <host/listing/DirectoryListing.h>
#include <host/os/Platform.h>
#include <host/controls/FileListBox.h>
#include <host/runtime/Program.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The order as defined: by the case-folded name, then by the name itself.
QStringList plainSort(QStringList names)
{
    std::vector<std::pair<QString, QString>> keyed;
    for (const QString &name : names)
        keyed.emplace_back(name.toCaseFolded(), name);
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (const auto &entry : keyed)
        names.append(entry.second);
    return names;
}

// Names whose folding is not plain ASCII lower-casing, names that fold alike, names that are
// prefixes of others, and names that agree in their first eight characters.
const QStringList trickyNames = {
    QStringLiteral("b.gb"), QStringLiteral("B.gb"), QStringLiteral("a.gb"), QStringLiteral("A.GB"),
    QStringLiteral("Äpfel.gb"), QStringLiteral("äpfel.gb"), QStringLiteral("apfel.gb"),
    QStringLiteral("\u212Aing.gb") /* Kelvin sign, folds to k */, QStringLiteral("king.gb"),
    QStringLiteral("King.gb"), QStringLiteral("\u017Fun.gb") /* long s, folds to s */,
    QStringLiteral("sun.gb"), QStringLiteral("SUN.gb"), QStringLiteral("Zelda.gb"),
    QStringLiteral("_x.gb"), QStringLiteral("[a].gb"), QStringLiteral("rom1.gb"),
    QStringLiteral("rom10.gb"), QStringLiteral("rom2.gb"), QStringLiteral("ro"), QStringLiteral("rom"),
    QStringLiteral("romantic-adventure.gb"), QStringLiteral("ROMANTIC-adventure.gb"),
    QStringLiteral("romantic-Adventure.gb"), QStringLiteral("romantiC\u00C9.gb"),
    QStringLiteral("ÉCOLE.gb"), QStringLiteral("école.gb"), QStringLiteral("ecole.gb"),
    QStringLiteral("日本.gb"), QStringLiteral("\U0001D518.gb") /* outside the BMP */,
    QStringLiteral("ß.gb"), QStringLiteral("ss.gb"), QStringLiteral("SS.gb"),
    QStringLiteral("\u01C5.gb") /* title-case Dž */, QStringLiteral("\u01C6.gb"), QStringLiteral("~.gb"),
};

QStringList shown(const host::FileListBox &list)
{
    QStringList names;
    for (int i = 0; i < list.ListCount(); ++i)
        names << list.List(i);
    return names;
}

} // namespace

class TestListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sortGivesThePlainOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("tricky names") << trickyNames;
        // Many names that share long beginnings and differ in case, mixed with the tricky ones,
        // in an order that the directory might give.
        QRandomGenerator random(6);
        QStringList many = trickyNames;
        for (int i = 0; i < 3000; ++i) {
            QString name = QStringLiteral("rom%1").arg(random.bounded(400)) + trickyNames.at(random.bounded(int(trickyNames.size())));
            for (QChar &c : name)
                if (random.bounded(3) == 0)
                    c = c.toUpper();
            many << name;
        }
        std::shuffle(many.begin(), many.end(), random);
        QTest::newRow("many names") << many;
    }
    void sortGivesThePlainOrder()
    {
        QFETCH(QStringList, names);
        QStringList fast = names;
        host::sortByName(fast);
        QCOMPARE(fast, plainSort(names));
    }

    // A suffix pattern matches as QString::endsWith without regard to case does, also where a
    // character outside ASCII folds onto an ASCII one.
    void suffixMatchGivesThePlainAnswer()
    {
        const QStringList suffixes = {QStringLiteral(".gb"), QStringLiteral(".GB"), QStringLiteral(".k"),
                                      QStringLiteral(".\u212A"), QStringLiteral("\u00E9.gb"), QStringLiteral("s.gb")};
        QStringList names = trickyNames;
        names << QStringLiteral("x.K") << QStringLiteral("x.\u212A") << QStringLiteral("y.k")
              << QStringLiteral("\u00C9.GB") << QStringLiteral(".gb") << QStringLiteral("gb")
              << QStringLiteral("\u017F.gb") << QStringLiteral("x.g");
        for (const QString &suffix : suffixes) {
            const host::NamePattern pattern(QLatin1Char('*') + suffix);
            for (const QString &name : names)
                QVERIFY2(pattern.matches(name) == name.endsWith(suffix, Qt::CaseInsensitive),
                         qPrintable(name + QStringLiteral(" against *") + suffix));
        }
    }

    void listsGiveThePlainEntries()
    {
        testing::Sandbox box;
        box.makeDir(QStringLiteral("roms"));
        for (const QString &name : trickyNames)
            box.writeFile(QStringLiteral("roms/") + name, "x");
        box.writeFile(QStringLiteral("roms/.hidden.gb"), "x");
        testing::hide(box.path(QStringLiteral("roms/.hidden.gb")));
        box.makeDir(QStringLiteral("roms/Folder.gb"));
        box.makeDir(QStringLiteral("roms/folder2"));
        testing::hide(box.makeDir(QStringLiteral("roms/.hidden")));
        const QDir dir(box.path(QStringLiteral("roms")));

        QCOMPARE(host::listFiles(dir.path(), QStringLiteral("*.*")),
                 plainSort(dir.entryList(QDir::Files, QDir::NoSort)));
        QCOMPARE(host::listFiles(dir.path(), QStringLiteral("*.GB")),
                 plainSort(dir.entryList({QStringLiteral("*.gb")}, QDir::Files, QDir::NoSort)));
        QCOMPARE(host::listSubdirectories(dir.path()),
                 plainSort(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)));
    }

    void systemEntriesAreLeftOut()
    {
        testing::Sandbox box;
        box.makeDir(QStringLiteral("roms"));
        box.writeFile(QStringLiteral("roms/a.gb"), "x");
        box.writeFile(QStringLiteral("roms/boot.gb"), "x");
        box.makeDir(QStringLiteral("roms/sub"));
        box.makeDir(QStringLiteral("roms/System Volume Information"));
        if (!testing::markSystem(box.path(QStringLiteral("roms/boot.gb")))
            || !testing::markSystem(box.path(QStringLiteral("roms/System Volume Information"))))
            QSKIP("this system has no mark for system files");
        QCOMPARE(host::listFiles(box.path(QStringLiteral("roms")), QStringLiteral("*.*")), QStringList{"a.gb"});
        QCOMPARE(host::listSubdirectories(box.path(QStringLiteral("roms"))), QStringList{"sub"});
    }

    // Within one event the lists share a read of a settled directory; a change that the
    // directory's time stamps show is still seen at once, in the same event or the next.
    void oneEventSharesAReadAndStillSeesChanges()
    {
        testing::Sandbox box;
        box.makeDir(QStringLiteral("roms"));
        for (const char *name : {"roms/b.gb", "roms/A.GB", "roms/notes.txt"})
            box.writeFile(QString::fromLatin1(name), "x");
        box.makeDir(QStringLiteral("roms/sub.gb"));
        // A directory changed within the last few seconds is read anew every time; only an
        // older one is shared.
        QTest::qSleep(3500);

        host::DirListBox dirs(nullptr);
        host::FileListBox files(nullptr);
        dirs.Change.handle([&] { files.setPath(dirs.Path()); });
        const QString roms = box.path(QStringLiteral("roms"));
        QStringList afterPath, afterPattern, afterChange;
        int entries = 0;
        host::RunEvent([&] {
            dirs.setPath(roms);
            entries = dirs.ListCount();
            afterPath = shown(files);
            files.setPattern(QStringLiteral("*.gb"));
            afterPattern = shown(files);
            box.writeFile(QStringLiteral("roms/a2.gb"), "x");
            files.setPattern(QStringLiteral("*.GB"));
            afterChange = shown(files);
        });
        QCOMPARE(dirs.List(entries - 1), roms + host::Separator() + "sub.gb");
        QCOMPARE(afterPath, (QStringList{"A.GB", "b.gb", "notes.txt"}));
        QCOMPARE(afterPattern, (QStringList{"A.GB", "b.gb"}));
        QCOMPARE(afterChange, (QStringList{"A.GB", "a2.gb", "b.gb"}));

        QVERIFY(QFile::remove(box.path(QStringLiteral("roms/b.gb"))));
        host::RunEvent([&] { files.setPattern(QStringLiteral("*.gb")); });
        QCOMPARE(shown(files), (QStringList{"A.GB", "a2.gb"}));
    }
};

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
