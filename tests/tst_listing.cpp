// What the lists show of a directory: the fast sort and the shared read must give exactly
// what the plain definition gives, entry for entry and in the same order.

#include "support/Sandbox.h"
#include "support/System.h"

#include <host/controls/DirListBox.h>
#include <host/listing/NameOrder.h>
#include <host/listing/NamePattern.h>
#include <host/listing/DirectoryReader.h>
#include <host/listing/NameList.h>
#include <host/controls/FileListBox.h>
#include <host/os/Names.h>
#include <host/os/Volumes.h>
#include <host/os/NameBlock.h>
#include <host/runtime/Program.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A name folded as QString::toCaseFolded folds it, a character at a time, where a byte that
// is no UTF-8 (a lone surrogate) folds to itself.
QString plainFold(const QString &name)
{
    QString folded;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            folded += name.sliced(i, 2).toCaseFolded();
            ++i;
        } else {
            folded += c.isSurrogate() ? QString(c) : QString(c).toCaseFolded();
        }
    }
    return folded;
}

// The order as defined: by the case-folded name, then by the name itself.
QStringList plainSort(QStringList names)
{
    std::vector<std::pair<QString, QString>> keyed;
    for (const QString &name : names)
        keyed.emplace_back(plainFold(name), name);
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

QStringList shown(host::FileListBox &list)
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

        // Names as collections hold them: long shared beginnings that differ late, in any case,
        // some ending exactly where a key of eight units does, some with a unit outside ASCII
        // (one that folds onto ASCII, one whose folding is longer) only past the first keys.
        const QStringList beginnings = {
            QStringLiteral("Pokemon - "), QStringLiteral("pokemon - "), QStringLiteral("Super Mario Land "),
            QStringLiteral("SUPER MARIO LAND "), QStringLiteral("rom000"), QStringLiteral("Rom000"),
            QStringLiteral("abcdefgh"), QStringLiteral("ABCDEFGHabcdefgh"), QStringLiteral("Legend of King "),
            QStringLiteral("Legend of king "), QStringLiteral("Straße der Spiele "),
            QStringLiteral("strasse der Spiele "), QStringLiteral("École des jeux "),
        };
        const QStringList endings = {
            QString(), QStringLiteral(".gb"), QStringLiteral(".GB"), QStringLiteral(" (USA).gb"),
            QStringLiteral(" (usa).gb"), QStringLiteral(" (Europe) (Rev 1).gb"), QStringLiteral("é.gb"),
            QStringLiteral("É.gb"), QStringLiteral("K.gb"),
        };
        QStringList shared;
        for (const QString &beginning : beginnings) {
            shared << beginning;
            for (int i = 0; i < 60; ++i)
                shared << beginning + QString::number(random.bounded(1000)).rightJustified(random.bounded(2) ? 3 : 6, u'0')
                              + endings.at(random.bounded(int(endings.size())));
        }
        std::shuffle(shared.begin(), shared.end(), random);
        QTest::newRow("long shared beginnings") << shared;

        // Enough names past the first key to be ordered by the radix sort there too.
        QStringList deep;
        for (int i = 0; i < 2000; ++i) {
            QString name = QStringLiteral("Collection Volume %1 - Game %2.gb")
                               .arg(random.bounded(3)).arg(random.bounded(100000));
            if (random.bounded(4) == 0)
                name = name.toUpper();
            deep << name;
        }
        QTest::newRow("long runs past the first key") << deep;

        // Names holding bytes that are not UTF-8 (each kept as a unit of its own, outside
        // ASCII), some past long shared beginnings, some where a key of eight units ends, some
        // after a character outside ASCII that folds.
        QStringList bytes;
        for (const char *raw : {"\x83Q\x81[\x83\x80.gb", "rom\xFF.gb", "ROM\xFE.gb", "rom\xC3.gb", "rom\xC3\xA9.gb",
                                "romabcd\xFF", "ROMABCD\xFE", "romabcde", "rom.gb", "Rom.GB"})
            bytes << host::nameFromBytes(raw);
        for (int i = 0; i < 600; ++i) {
            const char *beginnings[] = {"Pokemon - Red Version (", "POKEMON - red version (", "\xC3\x89" "cole (",
                                        "\xC3\xA9" "cole ("};
            QByteArray raw = beginnings[random.bounded(4)];
            raw += char(random.bounded(2) ? 0x80 + random.bounded(0x80) : 'a' + random.bounded(26));
            raw += QByteArray::number(random.bounded(100)) + (random.bounded(2) ? ").gb" : ").GB");
            bytes << host::nameFromBytes(raw);
        }
        std::shuffle(bytes.begin(), bytes.end(), random);
        QTest::newRow("bytes that are not UTF-8") << bytes;
    }
    void sortGivesThePlainOrder()
    {
        QFETCH(QStringList, names);
        QStringList fast = names;
        host::sortByName(fast);
        QCOMPARE(fast, plainSort(names));

        // The same names in one block, as a read holds them, and some of them, as a match
        // leaves them: the places sorted give the same order.
        auto block = std::make_shared<host::NameBlock>();
        for (const QString &name : names)
            block->append(name);
        QList<quint32> every, some;
        QStringList someNames;
        for (quint32 row = 0; row < quint32(names.size()); ++row) {
            every.append(row);
            if (row % 3 != 1) {
                some.append(row);
                someNames.append(names.at(row));
            }
        }
        host::sortByName(*block, every);
        host::sortByName(*block, some);
        QCOMPARE(host::NameList(block, every).toStringList(), plainSort(names));
        QCOMPARE(host::NameList(block, some).toStringList(), plainSort(someNames));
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
        box.makeDir(QStringLiteral("roms/Folder.gb"));
        box.makeDir(QStringLiteral("roms/folder2"));
        box.makeDir(QStringLiteral("roms/.hidden"));
        const QDir dir(box.path(QStringLiteral("roms")));

        // One read, asked in turn for a pattern, for every name and for the pattern again.
        const QStringList roms = plainSort(dir.entryList({QStringLiteral("*.gb")}, QDir::Files, QDir::NoSort));
        QCOMPARE(box.reader.files(dir.path(), QStringLiteral("*.GB")).toStringList(), roms);
        QCOMPARE(box.reader.files(dir.path(), QStringLiteral("*.*")).toStringList(),
                 plainSort(dir.entryList(QDir::Files, QDir::NoSort)));
        QCOMPARE(box.reader.files(dir.path(), QStringLiteral("*.GB")).toStringList(), roms);
        QCOMPARE(box.reader.files(dir.path(), QStringLiteral("*.gb")).toStringList(), roms);
        QCOMPARE(box.reader.reads(), 1);
        QCOMPARE(box.reader.subdirectories(dir.path()),
                 plainSort(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)));
    }

    // Every entry is listed: a link as what it points to, and one that leads nowhere, loops or
    // cannot be examined as a file. Such an entry never makes the directory unreadable.
    void everyKindOfEntryIsListed()
    {
        if (!testing::foldersHoldSpecialFiles())
            QSKIP("named pipes, sockets, devices and symbolic links are not what a Windows folder holds");
        testing::Sandbox box;
        const QString dir = box.makeDir(QStringLiteral("roms"));
        box.writeFile(QStringLiteral("roms/plain.gb"), "x");
        box.makeDir(QStringLiteral("roms/sub"));
        QVERIFY(testing::makeFifo(dir + QStringLiteral("/pipe.gb")));
        QVERIFY(testing::makeSocket(dir + QStringLiteral("/socket.gb")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir + QStringLiteral("/zero.gb")));
        QVERIFY(QFile::link(dir + QStringLiteral("/plain.gb"), dir + QStringLiteral("/to-file.gb")));
        QVERIFY(QFile::link(dir + QStringLiteral("/sub"), dir + QStringLiteral("/to-dir")));
        QVERIFY(QFile::link(dir + QStringLiteral("/nowhere"), dir + QStringLiteral("/dangling.gb")));
        QVERIFY(QFile::link(dir + QStringLiteral("/loop.gb"), dir + QStringLiteral("/loop.gb")));
        // A link whose target the lister may not examine: a directory it cannot search.
        box.makeDir(QStringLiteral("closed"));
        QVERIFY(QFile::link(box.path(QStringLiteral("closed/inside")), dir + QStringLiteral("/closed.gb")));
        QVERIFY(QFile::setPermissions(box.path(QStringLiteral("closed")), {}));

        const QStringList files = box.reader.files(dir, QStringLiteral("*.gb")).toStringList();
        const QStringList directories = box.reader.subdirectories(dir);
        QFile::setPermissions(box.path(QStringLiteral("closed")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(files, (QStringList{"closed.gb", "dangling.gb", "loop.gb", "pipe.gb", "plain.gb",
                                     "socket.gb", "to-file.gb", "zero.gb"}));
        QCOMPARE(directories, (QStringList{"sub", "to-dir"}));
    }

    // Within one event both lists show one read of a directory, however recently it changed
    // and however it changes meanwhile; the next event reads it anew.
    void oneEventSharesOneRead()
    {
        testing::Sandbox box;
        box.makeDir(QStringLiteral("roms"));
        for (const char *name : {"roms/b.gb", "roms/A.GB", "roms/notes.txt"})
            box.writeFile(QString::fromLatin1(name), "x");
        box.makeDir(QStringLiteral("roms/sub.gb"));
        host::DirectoryReader reader(box.program.waits(), nullptr);
        host::DirListBox dirs(box.program, reader, nullptr);
        host::FileListBox files(box.program, reader, nullptr);
        dirs.Change.handle([&] { files.setPath(dirs.Path()); });
        const QString roms = box.path(QStringLiteral("roms"));
        QStringList afterPath, afterPattern;
        int entries = 0;
        const int before = reader.reads();
        box.program.runEvent([&] {
            dirs.setPath(roms);
            entries = dirs.ListCount();
            afterPath = shown(files);
            box.writeFile(QStringLiteral("roms/a2.gb"), "x");
            files.setPattern(QStringLiteral("*.gb"));
            afterPattern = shown(files);
        });
        QCOMPARE(reader.reads() - before, 1);
        QCOMPARE(dirs.List(entries - 1), box.path(QStringLiteral("roms/sub.gb")));
        QCOMPARE(afterPath, (QStringList{"A.GB", "b.gb", "notes.txt"}));
        QCOMPARE(afterPattern, (QStringList{"A.GB", "b.gb"}));

        // Once the program has waited for the user again, the next event reads anew.
        QCoreApplication::processEvents();
        box.program.runEvent([&] { files.setPattern(QStringLiteral("*.GB")); });
        QCOMPARE(shown(files), (QStringList{"A.GB", "a2.gb", "b.gb"}));
        QCOMPARE(reader.reads() - before, 2);
    }
};

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
