// The run-time services: 16-bit arithmetic, text positions, pictures, argument division,
// and the file table's failures.

#include "support/Deadline.h"
#include "support/Sandbox.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/runtime/Integer.h>
#include <host/runtime/Picture.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>
#include <host/os/Arguments.h>
#include <host/runtime/Shell.h>
#include <host/runtime/Text.h>
#include <host/os/Names.h>

#include <QFont>
#include <QImageReader>
#include <QScopeGuard>
#include <QTest>
#include <QTextLayout>
#include <QtEndian>


using host::Integer;
using host::RuntimeError;

// What stands at a screenshot's path.
enum class Shot { Missing, Directory, Empty, Text, Pipe, LinkToZeroDevice, DanglingLink, Sparse };
// Q_DECLARE_METATYPE lets Shot be used as a QTest data column in loadPictureFailures_data.
Q_DECLARE_METATYPE(Shot)

class TestRuntime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Integer holds 16-bit signed values: 32766 + 1 reaches 32767 and fits, 32767 + 1 does not,
    // and the same holds at the bottom with -32768.
    void integerOverflow_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("addend");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("top fits") << qint64(32766) << qint64(1) << false;
        QTest::newRow("past the top") << qint64(32767) << qint64(1) << true;
        QTest::newRow("bottom fits") << qint64(-32767) << qint64(-1) << false;
        QTest::newRow("past the bottom") << qint64(-32768) << qint64(-1) << true;
    }
    // If the sum is made, the row must not expect an overflow and the value must match the 64-bit
    // sum. If an error is thrown, the row must expect one and its number must be Overflow.
    void integerOverflow()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, addend);
        QFETCH(bool, overflows);
        try {
            const Integer sum = Integer(start) + addend;
            QVERIFY(!overflows);
            QCOMPARE(qint64(sum.value()), start + addend);
        } catch (const RuntimeError &error) {
            QVERIFY(overflows);
            QCOMPARE(error.number(), host::err::Overflow);
        }
    }
    // Building an Integer from a value outside -32768..32767 raises at once, while -32768 itself
    // is accepted.
    void conversionOverflow()
    {
        QVERIFY_THROWS_EXCEPTION(RuntimeError, Integer(32768));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, Integer(-32769));
        QCOMPARE(Integer(-32768).value(), qint16(-32768));
    }

    // InStr gives the 1-based position of the first "/" at or after start, or 0. Mid gives the
    // text from start to the end: from 3 in "a/b/c" the next "/" is at 4 and the rest is "b/c".
    void inStrAndMid_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("found");
        QTest::addColumn<QString>("rest");
        QTest::newRow("first") << qint64(1) << "a/b/c" << qint64(2) << "a/b/c";
        QTest::newRow("from the middle") << qint64(3) << "a/b/c" << qint64(4) << "b/c";
        QTest::newRow("none after start") << qint64(5) << "a/b/c" << qint64(0) << "c";
        QTest::newRow("start past the end") << qint64(9) << "a/b" << qint64(0) << "";
        QTest::newRow("empty text") << qint64(1) << "" << qint64(0) << "";
        // Only "/" is searched for, so a backslash is never found.
        QTest::newRow("backslash is no separator here") << qint64(1) << "a\\b" << qint64(0) << "a\\b";
    }
    void inStrAndMid()
    {
        QFETCH(qint64, start);
        QFETCH(QString, text);
        QFETCH(qint64, found);
        QFETCH(QString, rest);
        QCOMPARE(host::InStr(start, text, QStringLiteral("/")), found);
        QCOMPARE(host::Mid(text, start), rest);
    }
    // Position 0 is outside the 1-based range and raises instead of being clamped.
    void positionsStartAtOne()
    {
        QVERIFY_THROWS_EXCEPTION(RuntimeError, host::InStr(0, QStringLiteral("a"), QStringLiteral("a")));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, host::Mid(QStringLiteral("a"), 0));
    }

    // A name inside the launcher's words: "F" and "P" stand for the opening (U+2068) and the
    // closing (U+2069) of an isolate, "L" and "R" for the left-to-right and right-to-left ones
    // (U+2066, U+2067), "O" for a right-to-left override (U+202E).
    void isolated_data()
    {
        // Each line is wrapped in its own opening and closing. Isolates left open get one more
        // closing each, and every stray closing gets one more opening in front: in "aRbLc" the two
        // open isolates give "PP" after the wrapper's own "P".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "/roms/a.gb" << "F/roms/a.gbP";
        QTest::newRow("empty") << "" << "FP";
        QTest::newRow("an override is closed with the isolate") << "/O/x" << "F/O/xP";
        QTest::newRow("right-to-left letters") << "/\u05D0\u05D1" << "F/\u05D0\u05D1P";
        QTest::newRow("a balanced isolate inside") << "aRbPc" << "FaRbPcP";
        QTest::newRow("an isolate left open") << "aRbLc" << "FaRbLcPPP";
        QTest::newRow("a stray closing") << "aPOb" << "FFaPObP";
        QTest::newRow("a closing before an opening") << "PaR" << "FFPaRPP";
        // Line ends stay where they are, and \r and \n each end a line, so the empty piece between
        // them becomes "FP".
        QTest::newRow("each line on its own") << "aO\nbP\r\nc" << "FaOP\nFFbPP\rFP\nFcP";
        QTest::newRow("other paragraph ends") << "a\u2029b\u0085c\u001Cd" << "FaP\u2029FbP\u0085FcP\u001CFdP";
        // U+2028 does not end a paragraph, so the whole text gets one wrapper.
        QTest::newRow("a line separator is no paragraph's end") << "a\u2028b" << "Fa\u2028bP";
        QTest::newRow("replacement marks and surrogates kept") << "\uFFFD\U0001F600" << "F\uFFFD\U0001F600P";
    }
    void isolated()
    {
        // The same letters are replaced in the name and in the expected text, so rows cannot use a
        // capital F, P, L, R or O as a plain letter.
        const auto marks = [](QString text) {
            return text.replace('F', QChar(0x2068)).replace('P', QChar(0x2069)).replace('L', QChar(0x2066))
                .replace('R', QChar(0x2067)).replace('O', QChar(0x202E));
        };
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(host::isolated(marks(name)), marks(shown));
    }
    // Laid out as Qt lays out a message box's line, the words after a name still read from left
    // to right, whatever the name holds.
    void isolatedNameLeavesTheWordsInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("override") << QStringLiteral("/roms/\u202Eevil");
        QTest::newRow("override and a stray closing") << QStringLiteral("/\u2069\u202Eevil");
        QTest::newRow("an open right-to-left isolate") << QStringLiteral("/\u2067\u05D0");
        QTest::newRow("right-to-left embedding") << QStringLiteral("\u202B\u05D0 1");
    }
    // The text is laid out on one line, wide enough, with a left-to-right paragraph direction.
    // Reading goes in order when each position in the trailing words has a strictly larger x than
    // the one before.
    void isolatedNameLeavesTheWordsInOrder()
    {
        QFETCH(QString, name);
        const QString words = QStringLiteral(": No such file");
        const auto inOrder = [&words](const QString &text) {
            QTextLayout layout(text, QFont());
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(100000);
            layout.endLayout();
            // first is the index where the words begin. The loop compares each position there with
            // the next, up to the last character.
            const int first = int(text.size() - words.size());
            for (int i = first; i < text.size() - 1; ++i)
                if (line.cursorToX(i) >= line.cursorToX(i + 1))
                    return false;
            return true;
        };
        // The raw name must upset the order, or the check below would prove nothing.
        QVERIFY(!inOrder(QStringLiteral("Cannot read \"") + name + QLatin1Char('"') + words)); // the fault shown
        QVERIFY(inOrder(QStringLiteral("Cannot read \"") + host::isolated(name) + QLatin1Char('"') + words));
    }

    // Blanks divide words, and quotes group text and are dropped. A backslash before a quote
    // yields a quote, and other backslashes stay as typed.
    void splitArguments_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("blanks only") << "   " << QStringList();
        QTest::newRow("plain") << "-a -b" << QStringList{"-a", "-b"};
        QTest::newRow("runs of blanks and tabs") << " -a \t  -b " << QStringList{"-a", "-b"};
        QTest::newRow("quoted part") << "-title \"My Game\" -x" << QStringList{"-title", "My Game", "-x"};
        // Quotes open and close in the middle of one word, so "a\"b c\"d" stays a single argument
        // "ab cd".
        QTest::newRow("quotes inside a word") << "a\"b c\"d" << QStringList{"ab cd"};
        // An empty pair of quotes still yields an empty argument.
        QTest::newRow("empty quotes") << "\"\" x" << QStringList{"", "x"};
        QTest::newRow("escaped quote") << "say \\\"hi\\\"" << QStringList{"say", "\"hi\""};
        QTest::newRow("backslashes kept") << "C:\\roms\\ x\\\\" << QStringList{"C:\\roms\\", "x\\\\"};
        // Outside quotes each of \n, \r and \r\n counts as a blank, and runs of them give no empty
        // arguments.
        QTest::newRow("line breaks are blanks") << "-a\n-b\r\n-c\r-d\n\n" << QStringList{"-a", "-b", "-c", "-d"};
        QTest::newRow("a line break ends a quoted word's run") << "\"x\"\ny" << QStringList{"x", "y"};
        // Inside quotes a line break is kept as text.
        QTest::newRow("a quoted line break stays") << "\"a\r\nb\" c" << QStringList{"a\r\nb", "c"};
        // Two backslashes before a line break stay two, while \" after the break gives a plain
        // quote.
        QTest::newRow("backslashes before a line break") << "d:\\\\\n\\\"e" << QStringList{"d:\\\\", "\"e"};
        // Shell characters are not interpreted and divide only at blanks.
        QTest::newRow("shell characters are text") << "$(rm -rf x); `y` | z > w"
                                                   << QStringList{"$(rm", "-rf", "x);", "`y`", "|", "z", ">", "w"};
    }
    void splitArguments()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, arguments);
        QCOMPARE(host::splitArguments(line), arguments);
    }
    // Everything that looks like a blank in the options box divides as one, and stays inside a
    // quoted argument; characters that show as nothing at all are no blanks.
    void everyBlankDivides_data()
    {
        // Characters in the first list must divide arguments, and those in the second must stay
        // part of the word.
        QTest::addColumn<QString>("blank");
        QTest::addColumn<bool>("divides");
        const QList<std::pair<const char *, char16_t>> blanks = {
            {"space", u' '}, {"tab", u'\t'}, {"LF", u'\n'}, {"VT", u'\v'}, {"FF", u'\f'}, {"CR", u'\r'},
            {"file separator 0x1C", 0x1C}, {"group separator 0x1D", 0x1D}, {"record separator 0x1E", 0x1E},
            {"unit separator 0x1F", 0x1F}, {"NEL", 0x85}, {"NBSP", 0xA0}, {"ogham space", 0x1680},
            {"en quad", 0x2000}, {"em space", 0x2003}, {"thin space", 0x2009}, {"hair space", 0x200A},
            {"line separator", 0x2028}, {"paragraph separator", 0x2029}, {"narrow NBSP", 0x202F},
            {"medium mathematical space", 0x205F}, {"ideographic space", 0x3000}};
        for (const auto &[name, code] : blanks)
            QTest::newRow(name) << QString(QChar(code)) << true;
        const QList<std::pair<const char *, char16_t>> others = {
            {"zero width space", 0x200B}, {"word joiner", 0x2060}, {"zero width NBSP", 0xFEFF},
            {"soft hyphen", 0xAD}, {"escape 0x1B", 0x1B}, {"letter", u'x'}};
        for (const auto &[name, code] : others)
            QTest::newRow(name) << QString(QChar(code)) << false;
    }
    // Each character is checked four ways: between words, at both ends, inside quotes, and in a
    // join followed by a split, including an argument that is only the character.
    void everyBlankDivides()
    {
        QFETCH(QString, blank);
        QFETCH(bool, divides);
        const QStringList divided{"-a", "-b"}, whole{"-a" + blank + "-b"};
        QCOMPARE(host::splitArguments("-a" + blank + "-b"), divides ? divided : whole);
        const QStringList trimmed{"x"}, untrimmed{blank + blank + "x" + blank};
        QCOMPARE(host::splitArguments(blank + blank + "x" + blank), divides ? trimmed : untrimmed);
        QCOMPARE(host::splitArguments("\"a" + blank + "b\" c"), (QStringList{"a" + blank + "b", "c"}));
        const QStringList arguments{"C:\\dboy.exe", "a" + blank + "b", blank, "-x"};
        QCOMPARE(host::splitArguments(host::joinArguments(arguments)), arguments);
    }

    // The line a program is started with on Windows: divided again, it gives back each argument.
    // (Under Wine, tst_launch shows the C runtime's own division giving them back too.)
    void joinedArgumentsDivideBackUnchanged()
    {
        // Each awkward argument sits between a program path that holds a space and a following
        // "-x", so quoting mistakes show up in the arguments next to it.
        const QStringList awkward{
            "plain", "", "two words", "C:\\roms\\", "C:\\my roms\\", "say \"hi\"", "a\\\"b",
            "\\\\server\\share\\", "tab\there", "two\nlines", "cr\rlf\n", "\r", "\"", "\\", "x\\\\\"y z", "%PATH% & ^!"};
        for (const QString &argument : awkward) {
            const QStringList arguments{"C:\\Program Files\\dboy.exe", argument, "-x"};
            QCOMPARE(host::splitArguments(host::joinArguments(arguments)), arguments);
        }
        // Only "b c" needs quotes, and the unquoted trailing backslash of "d\\" stays single.
        QCOMPARE(host::joinArguments({"a", "b c", "d\\"}), QStringLiteral("a \"b c\" d\\"));
        // The space forces quotes, so the trailing backslash is doubled before the closing quote,
        // which keeps it from reading as an escaped quote. The inner backslash before the space
        // stays single.
        QCOMPARE(host::joinArguments({"e\\ f\\"}), QStringLiteral("\"e\\ f\\\\\""));
    }

    void loadPicture()
    {
        testing::Sandbox box;
        testing::writeBitmap(box.path("ok.bmp"), QSize(160, 144), Qt::red);
        // LoadPicture takes the program's waits() with the path, and called with no arguments it
        // gives a null picture.
        const host::Picture picture = host::LoadPicture(box.program.waits(), box.path("ok.bmp"));
        QCOMPARE(picture.size(), QSize(160, 144));
        QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::red));
        QVERIFY(host::LoadPicture().isNull());
    }
    // Every format Qt reads loads, whatever the file's name says: the bitmaps and PNGs that Qt
    // reads itself and the formats its plugins read.
    void picturesOfEveryFormat_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("bitmap") << QByteArray("BMP") << QStringLiteral("shot.bmp");
        QTest::newRow("PNG") << QByteArray("PNG") << QStringLiteral("shot.png");
        QTest::newRow("PNG named .bmp") << QByteArray("PNG") << QStringLiteral("shot.bmp");
        QTest::newRow("bitmap named .png") << QByteArray("BMP") << QStringLiteral("shot.png");
        QTest::newRow("JPEG named .bmp") << QByteArray("JPEG") << QStringLiteral("shot.bmp");
        QTest::newRow("icon") << QByteArray("ICO") << QStringLiteral("shot.ico");
    }
    // The file is written by Qt's own writer for the format under the given name, so LoadPicture
    // must go by the contents. Formats this Qt cannot write are skipped.
    void picturesOfEveryFormat()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, name);
        testing::Sandbox box;
        QImage source(16, 12, QImage::Format_RGB32);
        source.fill(QColor(200, 40, 40));
        if (!source.save(box.path(name), format.constData()))
            QSKIP(qPrintable(QStringLiteral("Qt here writes no %1").arg(QString::fromLatin1(format))));
        const host::Picture picture = host::LoadPicture(box.program.waits(), box.path(name));
        QCOMPARE(picture.size(), QSize(16, 12));
        const QColor middle = picture.pixelColor(8, 6);
        // JPEG keeps colours only nearly.
        QVERIFY2(qAbs(middle.red() - 200) < 8 && qAbs(middle.green() - 40) < 8 && qAbs(middle.blue() - 40) < 8,
                 qPrintable(middle.name()));
    }

    // Read through a file that stops at the bitmap's own size, a bitmap must give what Qt's
    // reader gives on the whole file.
    void bitmapsReadAsQtReadsThem_data()
    {
        // Each row gives a size, a top-down flag, a trailing-bytes flag and the format the file is
        // stored in.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("topDown");
        QTest::addColumn<bool>("trailing"); // bytes after the pixels, and a wrong size field
        QTest::addColumn<QImage::Format>("stored"); // 24 bits, 32 with alpha, 8 from a palette
        const QImage::Format bits24 = QImage::Format_RGB32;
        QTest::newRow("160x144") << QSize(160, 144) << false << false << bits24;
        QTest::newRow("odd width, padded rows") << QSize(7, 5) << false << false << bits24;
        QTest::newRow("one pixel") << QSize(1, 1) << false << false << bits24;
        QTest::newRow("stored top-down") << QSize(5, 3) << true << false << bits24;
        QTest::newRow("larger than the window of reads") << QSize(640, 576) << false << false << bits24;
        QTest::newRow("bytes after the pixels") << QSize(7, 5) << false << true << bits24;
        QTest::newRow("32 bits") << QSize(7, 5) << false << false << QImage::Format_ARGB32;
        QTest::newRow("8 bits, a palette") << QSize(7, 5) << false << false << QImage::Format_Indexed8;
    }
    void bitmapsReadAsQtReadsThem()
    {
        QFETCH(QSize, size);
        QFETCH(bool, topDown);
        QFETCH(bool, trailing);
        QFETCH(QImage::Format, stored);
        testing::Sandbox box;
        QImage source(size, QImage::Format_RGB32);
        // Every pixel gets its own colour from its coordinates, so a shifted or mirrored row fails
        // the comparison.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                source.setPixel(x, y, qRgb(x * 37 % 256, y * 59 % 256, (x + y) * 11 % 256));
        // The source goes through the stored format and back, so it holds only what that bitmap
        // can keep. ThresholdDither avoids dithering noise.
        source = source.convertToFormat(stored, Qt::ThresholdDither).convertToFormat(QImage::Format_RGB32);
        QVERIFY(source.convertToFormat(stored).save(box.path("shot.bmp"), "BMP"));
        if (topDown) {
            // Rows reversed in the file and a negative height say the same picture.
            QByteArray file = box.readFile("shot.bmp");
            // 24-bit rows are padded to 4 bytes: a width of 5 gives 15 bytes, rounded up to 18.
            // Only 24-bit rows are flipped here.
            const int stride = (size.width() * 3 + 3) / 4 * 4;
            // Byte 10 of the file header holds the offset of the pixel data.
            const int offset = qFromLittleEndian<quint32>(file.constData() + 10);
            QByteArray rows = file.mid(offset);
            for (int y = 0; y < size.height(); ++y)
                file.replace(offset + y * stride, stride, rows.mid((size.height() - 1 - y) * stride, stride));
            // The height field at byte 22 is made negative to say the rows now run top-down.
            qToLittleEndian<qint32>(-size.height(), file.data() + 22);
            box.writeFile("shot.bmp", file);
        }
        if (trailing) {
            QByteArray file = box.readFile("shot.bmp");
            // The file-size field at byte 2 is set to a wrong 14, and 1000 extra bytes follow the
            // pixels.
            qToLittleEndian<quint32>(14, file.data() + 2);
            box.writeFile("shot.bmp", file + QByteArray(1000, '\x55'));
        }
        const QImage loaded = host::LoadPicture(box.program.waits(), box.path("shot.bmp"));
        QImageReader reader(box.path("shot.bmp"), "bmp");
        const QImage byQt = reader.read();
        QVERIFY(!byQt.isNull());
        // The loaded picture must equal what QImageReader reads from the same file, and also the
        // source pixels.
        QCOMPARE(loaded, byQt);
        QCOMPARE(loaded.convertToFormat(QImage::Format_RGB32), source);
    }

    // Each kind of non-picture maps to its own error number: missing or dangling paths give
    // FileNotFound, unreadable kinds give PathFileAccess, and readable non-pictures give
    // InvalidPicture.
    void loadPictureFailures_data()
    {
        QTest::addColumn<Shot>("shot");
        QTest::addColumn<int>("number");
        QTest::newRow("missing") << Shot::Missing << host::err::FileNotFound;
        QTest::newRow("directory") << Shot::Directory << host::err::PathFileAccess;
        QTest::newRow("zero bytes") << Shot::Empty << host::err::InvalidPicture;
        QTest::newRow("garbage") << Shot::Text << host::err::InvalidPicture;
        QTest::newRow("named pipe") << Shot::Pipe << host::err::PathFileAccess;
        QTest::newRow("link to /dev/zero") << Shot::LinkToZeroDevice << host::err::PathFileAccess;
        QTest::newRow("dangling link") << Shot::DanglingLink << host::err::FileNotFound;
        QTest::newRow("larger than any picture") << Shot::Sparse << host::err::InvalidPicture;
    }

    void loadPictureFailures()
    {
        QFETCH(Shot, shot);
        QFETCH(int, number);
        testing::Sandbox box;
        switch (shot) {
        case Shot::Missing:
            break;
        case Shot::Directory:
            box.makeDir("shot.bmp");
            break;
        case Shot::Empty:
            box.writeFile("shot.bmp", QByteArray());
            break;
        case Shot::Text:
            box.writeFile("shot.bmp", "not a picture at all, just text");
            break;
        case Shot::Pipe:
            if (!testing::makeFifo(box.path("shot.bmp")))
                QSKIP("Windows has no named pipes in the file system");
            break;
        case Shot::LinkToZeroDevice:
            if (!testing::makeLink("/dev/zero", box.path("shot.bmp")))
                QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
            break;
        case Shot::DanglingLink:
            if (!testing::makeLink(box.path("nowhere"), box.path("shot.bmp")))
                QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
            break;
        // Only "BM" is written, then the file is resized to 2 GiB (2 << 30 bytes).
        case Shot::Sparse: // a bitmap's signature, then a hole of 2 GiB
            box.writeFile("shot.bmp", "BM");
            QVERIFY(QFile::resize(box.path("shot.bmp"), qint64(2) << 30));
            break;
        }
        // A 60 Deadline is held over the load, since a FIFO with no writer or /dev/zero can keep a
        // read from ending.
        const testing::Deadline deadline(60, "loading a picture that is no regular file");
        try {
            host::LoadPicture(box.program.waits(), box.path("shot.bmp"));
            QFAIL("no error raised");
        } catch (const RuntimeError &error) {
            QCOMPARE(error.number(), number);
            // Every failure's description must name the path it failed on.
            QVERIFY2(error.description().contains(box.path("shot.bmp")), qPrintable(error.description()));
        }
    }
    void truncatedBitmapIsRefused()
    {
        testing::Sandbox box;
        testing::writeBitmap(box.path("whole.bmp"), QSize(64, 64), Qt::blue);
        const QByteArray whole = box.readFile("whole.bmp");
        // The cut file keeps only the first half of the whole bitmap's bytes.
        box.writeFile("cut.bmp", whole.left(whole.size() / 2));
        QVERIFY(!host::LoadPicture(box.program.waits(), box.path("whole.bmp")).isNull());
        // The whole file must load and the half must raise.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, host::LoadPicture(box.program.waits(), box.path("cut.bmp")));
    }

    // FreeFile hands out a number that Get rejects until opened. Opening a directory fails but
    // keeps the number taken until Close.
    void fileTableFailures()
    {
        testing::Sandbox box;
        const Integer n = box.program.files().FreeFile();
        QVERIFY_THROWS_EXCEPTION(RuntimeError, box.program.files().Get(n, 1)); // not open
        box.makeDir(core::SettingsFileName);
        QVERIFY_THROWS_EXCEPTION(RuntimeError, box.program.files().Open(core::SettingsFileName, n));
        // The failed file keeps its number: reads are empty, writes fail with the same reason.
        QVERIFY(box.program.files().isOpen(n));
        QCOMPARE(box.program.files().Get(n, 1), QString());
        try {
            box.program.files().Put(n, 1, QStringLiteral("x"));
            QFAIL("no error raised");
        } catch (const RuntimeError &error) {
            // The failed open's reason, which mentions the directory, is raised again by each
            // write.
            QVERIFY2(error.description().contains(QStringLiteral("directory")), qPrintable(error.description()));
        }
        // While n is still held, FreeFile must offer a different number, and after Close it offers
        // n again.
        QVERIFY(box.program.files().FreeFile().value() != n.value());
        box.program.files().Close(n);
        QCOMPARE(box.program.files().FreeFile(), n);
    }

    // A failure that names a file sets the name apart in its words, byte for byte inside.
    void failuresSetNamesApart_data()
    {
        // Each row makes a different call fail on the same awkward name: loading a picture,
        // opening a record file, and starting a program.
        QTest::addColumn<QString>("what");
        QTest::newRow("picture") << "picture";
        QTest::newRow("settings file") << "open";
        QTest::newRow("program") << "start";
    }
    void failuresSetNamesApart()
    {
        QFETCH(QString, what);
        testing::Sandbox box;
        // The name holds a right-to-left override and a stray isolate closing, which
        // host::isolated must set apart.
        const QString name = QStringLiteral("\u202Eevil\u2069 x");
        QString named = box.path(name);
        const Integer n = box.program.files().FreeFile();
        // The guard closes n after a failed Open, which otherwise keeps the number open, as
        // fileTableFailures shows.
        const auto closed = qScopeGuard([&] {
            if (box.program.files().isOpen(n))
                box.program.files().Close(n);
        });
        try {
            if (what == QLatin1String("picture")) {
                host::LoadPicture(box.program.waits(), named);
            } else if (what == QLatin1String("open")) {
                box.makeDir(name); // a directory holds no records
                box.program.files().Open(name, n);
            } else {
                // The program name is given bare, so the quoted name expected is the bare name,
                // not the sandbox path.
                named = name; // looked for on PATH, as it is given
                host::Shell(name, {}, 1);
            }
            QFAIL("no error raised");
        } catch (const RuntimeError &error) {
            // The description must hold the isolated name between quotes, followed by ": ".
            const QString quoted = QLatin1Char('"') + host::isolated(named) + QStringLiteral("\": ");
            QVERIFY2(error.description().contains(quoted), qPrintable(error.description()));
        }
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_MAIN(TestRuntime)
#include "tst_runtime.moc"
