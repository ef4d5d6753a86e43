#include "harness/Data.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <cstdio>
#include <iterator>
#include <unistd.h>

namespace bench {
namespace {

void touch(const QString &path)
{
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        qFatal("cannot create %s", qPrintable(path));
    std::fclose(file);
}

// How the ROMs of a directory are named: "romNNNNN", which differ within their first eight
// characters, or titles as real collections hold them, which share long beginnings ("Pokemon -
// Red Version (USA) ...") in mixed case and differ only late.
enum class Names { Numbered, Titles };

QString romName(Names names, int i)
{
    if (names == Names::Numbered)
        return QStringLiteral("rom%1").arg(i, 5, 10, QLatin1Char('0'));
    static const char *const series[] = {
        "Pokemon - Red Version", "Pokemon - Blue Version", "Pokemon - Yellow Version",
        "Super Mario Land", "Super Mario Land 2 - 6 Golden Coins", "The Legend of Zelda - Link's Awakening",
        "Kirby's Dream Land", "Donkey Kong Land", "Mega Man - Dr. Wily's Revenge",
        "Final Fantasy Adventure", "Metroid II - Return of Samus", "Wario Land - Super Mario Land 3",
    };
    static const char *const regions[] = {"USA", "Europe", "Japan", "USA, Europe"};
    constexpr int seriesCount = int(std::size(series));
    QString name = QStringLiteral("%1 (%2) (Rev %3)")
                       .arg(QLatin1String(series[i % seriesCount]), QLatin1String(regions[i / seriesCount % 4]))
                       .arg(i, 7, 10, QLatin1Char('0'));
    switch (i % 7) {
    case 0: return name.toUpper();
    case 1: return name.toLower();
    default: return name;
    }
}

// 90% ROMs named in lower case with ".gb", 5% with ".GB" (in upper case where they are numbered),
// the rest ".txt" files, and ten subdirectories named as ROMs are.
void fillRomDirectory(const QString &path, int count, Names names = Names::Numbered)
{
    QDir().mkpath(path);
    const int lower = count * 90 / 100;
    const int upper = count * 5 / 100;
    const int directories = 10;
    for (int i = 0; i < count; ++i) {
        const QString name = romName(names, i);
        if (i < lower)
            touch(path + QLatin1Char('/') + name + QStringLiteral(".gb"));
        else if (i < lower + upper)
            touch(path + QLatin1Char('/') + (names == Names::Numbered ? name.toUpper() : name) + QStringLiteral(".GB"));
        else if (i < count - directories)
            touch(path + QStringLiteral("/notes%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        else
            QDir().mkdir(path + QLatin1Char('/') + name + QStringLiteral(".gb"));
    }
}

void writeBitmap(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256));
    if (!image.save(path, "BMP"))
        qFatal("cannot write %s", qPrintable(path));
}

// The settings file is written by the one writer that every run prepared outside the tests
// uses, so that its layout is written out in one place beside the launcher's own.
void writeSettings(const QString &workDir, const QString &romDir, const QString &rom, const Data &data)
{
    QDir().mkpath(workDir);
    QProcess writer;
    writer.setStandardOutputFile(workDir + QStringLiteral("/Gameboy.INI"));
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(PALVANE_SETTINGS_WRITER),
                 {romDir + QLatin1Char('/') + rom, QString(), data.shots(), romDir});
    if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        qFatal("cannot write the settings file in %s", qPrintable(workDir));
}

// A hidden file, which the lists leave out, marks a kept directory complete.
QString hugeDirectory(const QString &dataDir, Names names)
{
    const QString path = dataDir + (names == Names::Numbered ? QStringLiteral("/huge-%1") : QStringLiteral("/titles-%1")).arg(HugeCount);
    const QString complete = path + QStringLiteral("/.complete");
    if (QFile::exists(complete))
        return path;
    std::printf("Generating %d files in %s once ...\n", HugeCount, qPrintable(path));
    std::fflush(stdout);
    QDir(path).removeRecursively();
    fillRomDirectory(path, HugeCount, names);
    touch(complete);
    return path;
}

} // namespace

Data generate(const QString &root, const QString &dataDir)
{
    Data data{root, QString(), QString(), dataDir.isEmpty() ? root : dataDir};
    if (!dataDir.isEmpty()) {
        data.huge = hugeDirectory(dataDir, Names::Numbered);
        data.hugeTitles = hugeDirectory(dataDir, Names::Titles);
    }
    std::printf("Generating 2 x %d + %d files in %s ...\n", BigCount, StoredCount, qPrintable(data.root));
    std::fflush(stdout);
    fillRomDirectory(data.big(), BigCount);
    fillRomDirectory(data.bigTitles(), BigCount, Names::Titles);
    fillRomDirectory(data.stored(), StoredCount);
    QDir().mkpath(data.empty());
    QDir().mkpath(data.shots());
    // Screenshots of the emulator's own size, and of four times that for one ROM.
    for (const char *suffix : {"1.bmp", "2.bmp"}) {
        for (const char *rom : {"rom00001.gb", "rom00002.gb", "rom00003.gb"})
            writeBitmap(data.shots() + QLatin1Char('/') + QLatin1String(rom) + QLatin1String(suffix), QSize(160, 144));
        writeBitmap(data.shots() + QStringLiteral("/rom00004.gb") + QLatin1String(suffix), QSize(640, 576));
    }
    writeSettings(data.work(), data.stored(), QStringLiteral("rom00001.gb"), data);
    writeSettings(data.workLarge(), data.stored(), QStringLiteral("rom00004.gb"), data);
    writeSettings(data.workBig(), data.big(), QStringLiteral("rom00001.gb"), data);
    // The generated files' writeback would otherwise fall into the first rounds.
    ::sync();
    return data;
}

QString startFolder(const Data &data, int count)
{
    const QString path = data.kept + QStringLiteral("/start-%1").arg(count);
    const QString complete = path + QStringLiteral("/.complete");
    if (!QFile::exists(complete)) {
        std::printf("Generating %d files in %s once ...\n", count, qPrintable(path));
        std::fflush(stdout);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        for (int i = 0; i < count; ++i)
            touch(path + QStringLiteral("/rom%1.gb").arg(i, 6, 10, QLatin1Char('0')));
        touch(complete);
    }
    writeSettings(path, data.stored(), QStringLiteral("rom00001.gb"), data);
    return path;
}

} // namespace bench
