// Times what the launcher does on every start and every click, each figure beside two floors:
// the real floor, the least that the best known way of doing the same job costs on this
// machine, and the plain floor, what a plain program doing it costs. Both are measured in the
// same run in rounds that take turns with the figure's, so that all see the same caches and the
// same load. Start-up and memory are measured in fresh child processes of this same program, one
// per round; a start-up counts from the moment the process is started, as the user's does.
//
//   palvane_bench [results.md [data-dir]]   runs everything, prints the tables and writes them

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/NameListModel.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/listing/ReadingThread.h>
#include <host/listing/NameOrder.h>
#include <host/listing/NamePattern.h>
#include <host/listing/DirectoryReader.h>
#include <host/os/Directories.h>
#include <host/os/Session.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include "support/StallFs.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- the data -------------------------------------------------------------------------------

constexpr int BigCount = 100000;
constexpr int StoredCount = 10000;
constexpr int HugeCount = 1000000;

struct Data {
    QString root;
    QString big() const { return root + QStringLiteral("/big"); }
    QString bigTitles() const { return root + QStringLiteral("/big-titles"); }
    QString stored() const { return root + QStringLiteral("/roms"); }
    QString empty() const { return root + QStringLiteral("/empty"); }
    QString shots() const { return root + QStringLiteral("/shots"); }
    // Working directories, each with a settings file: one remembers the 10,000 ROMs, one the
    // same with a ROM whose screenshots are large, one the 100,000 files.
    QString work() const { return root + QStringLiteral("/work"); }
    QString workLarge() const { return root + QStringLiteral("/work-large"); }
    QString workBig() const { return root + QStringLiteral("/work-big"); }
};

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

void generate(const Data &data)
{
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
}

// The directories of a million files take longer to make than to measure, so they are made
// once under `dataDir` and kept for later runs; a hidden file, which the lists leave out, marks
// one complete.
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

// A start folder of `count` files, made once under `dataDir` and kept as the huge directories
// are; every run writes its own settings file into it, naming that run's stored directory.
QString startFolder(const QString &dataDir, int count, const Data &data)
{
    const QString path = dataDir + QStringLiteral("/start-%1").arg(count);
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

// ---- the floors -----------------------------------------------------------------------------

// What any program listing "*.gb" of a directory by name must do, as plainly and cheaply as C
// allows: one pass of readdir, a case-insensitive match of the suffix on the bytes, a
// case-insensitive sort of the bytes.
std::vector<std::string> plainListing(const QString &path)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        qFatal("cannot read %s", qPrintable(path));
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || entry->d_type != DT_REG)
            continue;
        const size_t length = std::strlen(entry->d_name);
        if (length >= 3 && ::strcasecmp(entry->d_name + length - 3, ".gb") == 0)
            names.emplace_back(entry->d_name, length);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

// The best known way to list "*.gb" of a directory by name on this machine, in its pieces so
// that each can be timed: the directory's entries read by getdents64 into one block of bytes,
// the suffix matched on those bytes, the matching names ordered by a radix sort of eight folded
// bytes at a time (where names agree in eight bytes the next eight settle them, and only names
// that fold alike are compared in full), and counted. No string is made. The order is the
// launcher's own for ASCII names, which is all this benchmark's directories hold.
struct FastListing {
    struct Name {
        quint64 key;
        quint32 offset; // of the name in the block
        quint32 length;
    };
    std::unique_ptr<char, decltype(&std::free)> block{nullptr, &std::free};
    std::vector<Name> names;
    std::string_view name(const Name &n) const { return {block.get() + n.offset, n.length}; }
};

size_t readBlock(const QString &path, FastListing &listing)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        qFatal("cannot read %s", qPrintable(path));
    struct stat st;
    size_t capacity = ::fstat(fd, &st) == 0 ? size_t(st.st_size) + (1 << 16) : (1 << 20);
    char *block = static_cast<char *>(std::malloc(capacity));
    size_t used = 0;
    for (;;) {
        if (capacity - used < (1 << 16)) {
            capacity *= 2;
            block = static_cast<char *>(std::realloc(block, capacity));
        }
        if (!block)
            qFatal("out of memory reading %s", qPrintable(path));
        const long got = ::syscall(SYS_getdents64, fd, block + used, capacity - used);
        if (got < 0)
            qFatal("cannot read %s", qPrintable(path));
        if (got == 0)
            break;
        used += size_t(got);
    }
    ::close(fd);
    listing.block.reset(block);
    return used;
}

void matchBlock(size_t used, FastListing &listing)
{
    const char *block = listing.block.get();
    listing.names.clear();
    listing.names.reserve(used / 32);
    for (size_t at = 0; at < used;) {
        // The records getdents64 writes are laid out as glibc's dirent64.
        const auto *entry = reinterpret_cast<const dirent64 *>(block + at);
        at += entry->d_reclen;
        if (entry->d_name[0] == '.' || entry->d_type != DT_REG)
            continue;
        const size_t length = std::strlen(entry->d_name);
        const char *end = entry->d_name + length;
        if (length >= 3 && end[-3] == '.' && (end[-2] | 0x20) == 'g' && (end[-1] | 0x20) == 'b')
            listing.names.push_back({0, quint32(entry->d_name - block), quint32(length)});
    }
}

quint64 foldedBytes(std::string_view name, size_t from)
{
    quint64 key = 0;
    size_t i = from;
    for (const size_t end = std::min(name.size(), from + 8); i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z')
            c += 32;
        key = key << 8 | c;
    }
    return i == from ? 0 : key << (8 * (from + 8 - i));
}

void sortBlockRun(FastListing &listing, FastListing::Name *begin, FastListing::Name *end, size_t depth,
                  std::vector<FastListing::Name> &scratch)
{
    using Name = FastListing::Name;
    const size_t count = size_t(end - begin);
    for (Name *n = begin; n != end; ++n) {
        // Past the first key the names are visited all over the block: fetched ahead of use.
        if (depth > 0 && end - n > 8)
            __builtin_prefetch(listing.block.get() + n[8].offset + depth * 8);
        n->key = foldedBytes(listing.name(*n), depth * 8);
    }
    if (count < 256) {
        std::sort(begin, end, [](const Name &a, const Name &b) { return a.key < b.key; });
    } else {
        std::array<std::array<size_t, 256>, 8> counts{};
        for (const Name *n = begin; n != end; ++n)
            for (int b = 0; b < 8; ++b)
                ++counts[b][(n->key >> (8 * b)) & 0xFF];
        Name *from = begin;
        Name *to = scratch.data();
        for (int b = 0; b < 8; ++b) {
            if (counts[b][(begin->key >> (8 * b)) & 0xFF] == count)
                continue;
            std::array<size_t, 256> start;
            size_t sum = 0;
            for (int v = 0; v < 256; ++v) {
                start[v] = sum;
                sum += counts[b][v];
            }
            for (const Name *n = from; n != from + count; ++n)
                to[start[(n->key >> (8 * b)) & 0xFF]++] = *n;
            std::swap(from, to);
        }
        if (from != begin)
            std::copy(from, from + count, begin);
    }
    for (Name *run = begin; run != end;) {
        Name *next = run + 1;
        while (next != end && next->key == run->key)
            ++next;
        if (next - run > 1) {
            if ((run->key & 0xFF) != 0)
                sortBlockRun(listing, run, next, depth + 1, scratch);
            else // the names fold alike: their own bytes decide
                std::sort(run, next, [&](const Name &a, const Name &b) { return listing.name(a) < listing.name(b); });
        }
        run = next;
    }
}

void sortBlock(FastListing &listing)
{
    std::vector<FastListing::Name> scratch(listing.names.size());
    sortBlockRun(listing, listing.names.data(), listing.names.data() + listing.names.size(), 0, scratch);
}

size_t fastListing(const QString &path, FastListing &listing)
{
    const size_t used = readBlock(path, listing);
    matchBlock(used, listing);
    sortBlock(listing);
    return listing.names.size();
}

// The floors list the same names in the same order as the launcher, or they measure another job.
void checkFloors(const QString &path, host::FileListBox &files)
{
    FastListing fast;
    fastListing(path, fast);
    const std::vector<std::string> plain = plainListing(path);
    if (fast.names.size() != size_t(files.ListCount()) || plain.size() != fast.names.size())
        qFatal("the floors list %zu and %zu names of %s, the launcher %d", fast.names.size(), plain.size(),
               qPrintable(path), files.ListCount());
    for (size_t i = 0; i < fast.names.size(); ++i) {
        const std::string_view name = fast.name(fast.names[i]);
        if (QString::fromLatin1(name.data(), qsizetype(name.size())) != files.List(int(i)))
            qFatal("the real floor lists %s where the launcher lists %s", std::string(name).c_str(),
                   qPrintable(files.List(int(i))));
        if (::strcasecmp(plain[i].c_str(), std::string(name).c_str()) != 0)
            qFatal("the plain floor lists %s where the real floor lists %s", plain[i].c_str(), std::string(name).c_str());
    }
}

// A main window with the launcher's frame and nothing in it: a menu bar and a status bar of
// two panels, a text and the date, at the launcher's size.
std::unique_ptr<QMainWindow> bareWindow(QSize size)
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Palvane"));
    window->menuBar()->addAction(QStringLiteral("Settings"));
    window->setCentralWidget(new QWidget(window.get()));
    auto *text = new QLabel(QStringLiteral("ready"), window.get());
    auto *date = new QLabel(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat),
                            window.get());
    window->statusBar()->addWidget(text, 1);
    window->statusBar()->addPermanentWidget(date);
    window->resize(size);
    return window;
}

// ---- the launcher ---------------------------------------------------------------------------

ui::frmMain &startLauncher(ui::Forms &forms)
{
    forms.program().runEvent([&] { forms.mainForm(); });
    forms.mainForm().Show();
    return forms.mainForm();
}

// A list view places its rows in batches while the program waits for events; a row without its
// place has no rectangle yet.
void placeEveryRow(QListView *view)
{
    const int rows = view->model()->rowCount(view->rootIndex());
    if (rows == 0)
        return;
    const QModelIndex last = view->model()->index(rows - 1, 0, view->rootIndex());
    const Clock::time_point start = Clock::now();
    while (!view->visualRect(last).isValid()) {
        QCoreApplication::processEvents();
        if (msSince(start) > 120000)
            qFatal("a list did not place its %d rows within two minutes", rows);
    }
}

// Choosing a directory as a double-click on its entry does, until both lists are filled, every
// row has its place and the window is painted; from another directory, so that the choice
// really changes what is shown.
// `reads` counts the reads of the directory in the event itself.
double chooseDirectory(host::Program &program, ui::frmMain &main, const QString &path, const QString &away,
                       int *reads = nullptr)
{
    program.runEvent([&] { main.dirDirectory->setPath(away); });
    placeEveryRow(main.filFiles);
    main.grab();
    const host::DirectoryReader *reader = main.findChild<host::DirectoryReader *>();
    const int readsBefore = reader->reads();
    const Clock::time_point start = Clock::now();
    program.runEvent([&] { main.dirDirectory->setPath(path); });
    if (reads)
        *reads = reader->reads() - readsBefore;
    placeEveryRow(main.dirDirectory);
    placeEveryRow(main.filFiles);
    main.grab();
    return msSince(start);
}

double timeFastListing(const QString &path, size_t expected)
{
    FastListing listing;
    const Clock::time_point start = Clock::now();
    const size_t count = fastListing(path, listing);
    const double ms = msSince(start);
    if (count != expected)
        qFatal("the real floor lists %zu names of %s, the launcher %zu", count, qPrintable(path), expected);
    return ms;
}

double timePlainListing(const QString &path, size_t expected)
{
    const Clock::time_point start = Clock::now();
    const std::vector<std::string> names = plainListing(path);
    const double ms = msSince(start);
    if (names.size() != expected)
        qFatal("the plain floor lists %zu names of %s, the launcher %zu", names.size(), qPrintable(path), expected);
    return ms;
}

// The least that setting two pictures from uncompressed 24-bit bitmaps costs: each file read
// whole, its rows copied into an image, bottom row first as the format stores them.
QImage plainBitmap(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 54 || !bytes.startsWith("BM"))
        return QImage();
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 offset = qFromLittleEndian<quint32>(data + 10);
    const qint32 width = qFromLittleEndian<qint32>(data + 18);
    const qint32 height = qFromLittleEndian<qint32>(data + 22);
    const int stride = (width * 3 + 3) & ~3;
    if (qFromLittleEndian<quint16>(data + 28) != 24 || qFromLittleEndian<quint32>(data + 30) != 0 || width <= 0
        || height <= 0 || offset + qint64(stride) * height > bytes.size())
        return QImage();
    QImage image(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(height - 1 - y), data + offset + qint64(y) * stride, size_t(width) * 3);
    return image;
}

// The child processes: one start-up, or one peak memory, each in a process of its own.

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QSize launcherSize()
{
    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    return ui::frmMain(forms).size();
}

int runChild(const QString &mode, int argc, char **argv)
{
    // The parent's clock reading when it started this process: the monotonic clock is one for
    // the whole system.
    const Clock::time_point started{Clock::duration(std::strtoll(argv[5], nullptr, 10))};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("palvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The window's size is a constant of the launcher, handed in so that finding it costs
    // the floor nothing.
    const QStringList args = QCoreApplication::arguments();
    const QSize size(args.value(3).toInt(), args.value(4).toInt());
    if (mode == QLatin1String("startup") || mode == QLatin1String("memory")) {
        host::Program program(host::realMessageBoxes());
        ui::Forms forms(program);
        ui::frmMain &main = startLauncher(forms);
        main.grab();
        const double ms = msSince(started);
        std::printf("%.3f %lld\n", ms, peakResidentKiB());
    } else {
        // The bare window; with a directory named, the plain listing of its ROMs beside it.
        auto window = bareWindow(size);
        window->show();
        const std::vector<std::string> names = args.size() > 6 ? plainListing(args.at(6)) : std::vector<std::string>();
        window->grab();
        const double ms = msSince(started);
        std::printf("%.3f %lld\n", ms, peakResidentKiB());
    }
    std::fflush(stdout);
    return 0;
}

struct ChildResult {
    double ms;
    double mib;
};

ChildResult spawn(const QString &mode, const QString &workDir, QSize size, const QString &listed = QString())
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setWorkingDirectory(workDir);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {QStringLiteral("--child"), mode, QString::number(size.width()),
                             QString::number(size.height()),
                             QString::number(qint64(Clock::now().time_since_epoch().count()))};
    if (!listed.isEmpty())
        arguments << listed;
    child.setArguments(arguments);
    child.start();
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        qFatal("the %s child failed", qPrintable(mode));
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble(), fields.value(1).toDouble() / 1024};
}

// ---- Qt's own file chooser ------------------------------------------------------------------

// What the dialog shows once it has read and sorted a whole directory: how many rows, and the
// first and last.
struct DialogList {
    int rows = 0;
    QString first;
    QString last;
    bool operator==(const DialogList &) const = default;
};

DialogList dialogList(const QListView *view)
{
    const QAbstractItemModel *model = view->model();
    const int rows = model->rowCount(view->rootIndex());
    if (rows == 0)
        return {};
    return {rows, model->index(0, 0, view->rootIndex()).data().toString(),
            model->index(rows - 1, 0, view->rootIndex()).data().toString()};
}

// Opens Qt's own file dialog (not the platform's) on `path` with the filter "*.gb" and waits
// until it shows `complete`; returns the milliseconds from the dialog's creation until that
// list was painted. With no list given, it waits until its list has not changed for two
// seconds, takes that for complete, and returns when it last changed. Negative when `limitMs`
// passed first.
double openFileDialog(const QString &path, DialogList *complete, double limitMs)
{
    const Clock::time_point start = Clock::now();
    QFileDialog dialog(nullptr, QStringLiteral("Choose a ROM"), path, QStringLiteral("Game Boy ROMs (*.gb)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.show();
    const auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        qFatal("the file dialog has no list view");
    const bool known = complete->rows > 0;
    DialogList shown;
    double changedMs = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const DialogList now = dialogList(view);
        if (known && now == *complete)
            break;
        if (!(now == shown)) {
            shown = now;
            changedMs = msSince(start);
        } else if (!known && shown.rows > 0 && msSince(start) - changedMs > 2000) {
            *complete = shown;
            return changedMs;
        }
        if (msSince(start) > limitMs)
            return -1;
    }
    dialog.grab();
    return msSince(start);
}

// A dialog at a million files runs in a child of its own, which is ended once its minute is up.
int runDialogChild(const QString &path)
{
    DialogList complete;
    const double ms = openFileDialog(path, &complete, 60000);
    std::printf("%.3f %d\n", ms, complete.rows);
    std::fflush(stdout);
    return 0;
}

// Negative when the dialog did not show all `rows` within a minute.
double spawnDialog(const QString &path, int rows)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setArguments({QStringLiteral("--dialog"), path});
    child.start();
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    const double ms = fields.value(0).toDouble();
    return ms > 0 && fields.value(1).toInt() == rows ? ms : -1;
}

// ---- rounds and the table -------------------------------------------------------------------

struct Floor {
    QString what;
    double value;
};

struct Row {
    QString figure;
    QString unit;
    double value;
    Floor real;
    Floor plain;
    QString goal; // a ratio to the real floor, or to the plain one where `goalOnPlain` says so
    QString limit;
    bool goalOnPlain = false;
    QString skipped = {}; // why the row was not measured
};

// The figure and its floors take turns, each round starting with the next of them, so that
// none gets the warmer caches or the quieter moments. Returns the medians in the order given.
std::vector<double> alternate(int rounds, const std::vector<std::function<double(int)>> &measures)
{
    for (const auto &measure : measures)
        measure(-1);
    std::vector<std::vector<double>> values(measures.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < measures.size(); ++i) {
            const size_t which = (i + size_t(round)) % measures.size();
            values[which].push_back(measures[which](round));
        }
    std::vector<double> medians;
    for (const auto &v : values)
        medians.push_back(median(v));
    return medians;
}

QString number(double value)
{
    return value >= 100 ? QString::number(value, 'f', 0) : QString::number(value, 'f', value >= 10 ? 1 : 2);
}

QString ratioCell(double ratio, const QString &limit)
{
    const bool over = !limit.isEmpty() && ratio > limit.toDouble();
    return QString::number(ratio, 'f', 2) + (over ? QStringLiteral(" **over**") : QString());
}

QString table(const QList<Row> &rows)
{
    QString out = QStringLiteral("| figure | measured | real floor | real floor measured | ratio | plain floor | "
                                 "plain floor measured | ratio | goal | must not exceed |\n"
                                 "|---|---:|---|---:|---:|---|---:|---:|---:|---:|\n");
    for (const Row &row : rows) {
        if (!row.skipped.isEmpty()) {
            out += QStringLiteral("| %1 | not measured: %2 | — | — | — | — | — | — | %3 | %4 |\n")
                       .arg(row.figure, row.skipped, row.goal, row.limit);
            continue;
        }
        const QString onReal = row.goalOnPlain ? QString() : row.limit;
        const QString onPlain = row.goalOnPlain ? row.limit : QString();
        const QString goal = row.goal.isEmpty() ? QStringLiteral("report")
                                                : row.goal + (row.goalOnPlain ? QStringLiteral(" (plain)") : QString());
        out += QStringLiteral("| %1 | %2 %3 | %4 | %5 %3 | %6 | %7 | %8 %3 | %9 | %10 | %11 |\n")
                   .arg(row.figure, number(row.value), row.unit, row.real.what, number(row.real.value),
                        ratioCell(row.value / row.real.value, onReal), row.plain.what, number(row.plain.value),
                        ratioCell(row.value / row.plain.value, onPlain))
                   .arg(goal, row.limit.isEmpty() ? QStringLiteral("—") : row.limit);
    }
    return out;
}

struct Chooser {
    QString directory;
    double launcher;
    double dialog; // negative: the dialog had not shown the whole list within a minute
    double real;
};

QString chooserTable(const QList<Chooser> &choosers)
{
    QString out = QStringLiteral("| directory | the launcher | Qt's QFileDialog (non-native, \"*.gb\") | launcher ÷ "
                                 "QFileDialog | real floor | launcher ÷ real floor | goal | must not exceed |\n"
                                 "|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Chooser &c : choosers) {
        const bool finished = c.dialog > 0;
        out += QStringLiteral("| %1 | %2 ms | %3 | %4 | %5 ms | %6 | 0.5 | 1.0 |\n")
                   .arg(c.directory, number(c.launcher),
                        finished ? number(c.dialog) + QStringLiteral(" ms") : QStringLiteral("not done in its time"),
                        finished ? ratioCell(c.launcher / c.dialog, QStringLiteral("1.0")) : QStringLiteral("—"),
                        number(c.real), QString::number(c.launcher / c.real, 'f', 2));
    }
    return out;
}

// The offscreen platform warns of every window call it cannot honour; only failures matter here.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// ---- where a choice of a directory goes --------------------------------------------------------

// The launcher's path through a directory taken apart, each piece timed on its own beside the
// real floor's pieces: the read into one block of names, the match and the list of where the
// matching names stand, their sort, and a list view like the file list given them until every
// row has its place and is painted, in batches as the file list places them and in one pass.
QString pieces(const QString &label, const QString &path, QSize viewSize)
{
    std::vector<std::vector<double>> times(9);
    for (int round = 0; round < 4; ++round) {
        int column = 0;
        const auto timed = [&](const std::function<void()> &work) {
            const Clock::time_point start = Clock::now();
            work();
            if (round > 0)
                times[size_t(column)].push_back(msSince(start));
            ++column;
        };
        {
            auto names = std::make_shared<host::NameBlock>();
            timed([&] {
                host::Result<host::DirectoryEntries> read = host::readDirectory(path);
                if (!read)
                    qFatal("cannot read %s: %s", qPrintable(path), qPrintable(read.failure().reason));
                *names = std::move(read->files);
            });
            // As the reader does it: matched in the order read, then only the matching sorted.
            QList<quint32> matching;
            timed([&] {
                const host::NamePattern pattern(QStringLiteral("*.gb"));
                matching.reserve(names->size());
                for (qsizetype row = 0; row < names->size(); ++row)
                    if (pattern.matches(names->at(row)))
                        matching.append(quint32(row));
            });
            timed([&] { host::sortByName(*names, matching); });
            const host::NameList shown(names, matching);
            for (const QListView::LayoutMode mode : {QListView::Batched, QListView::SinglePass}) {
                QListView view;
                auto *model = new host::NameListModel(&view);
                view.setModel(model);
                view.setUniformItemSizes(true);
                view.setLayoutMode(mode);
                view.setBatchSize(1000);
                view.resize(viewSize);
                view.show();
                view.grab();
                timed([&] {
                    model->setNames(shown);
                    placeEveryRow(&view);
                    view.grab();
                });
            }
        }
        FastListing fast;
        size_t used = 0;
        timed([&] { used = readBlock(path, fast); });
        timed([&] { matchBlock(used, fast); });
        timed([&] { sortBlock(fast); });
        size_t count = 0;
        timed([&] { count = fast.names.size(); });
        if (count == 0)
            qFatal("the real floor found no ROMs in %s", qPrintable(path));
    }
    std::vector<double> m;
    for (const auto &t : times)
        m.push_back(median(t));
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |")
               .arg(label, number(m[0]), number(m[1]), number(m[2]), number(m[3]), number(m[4]), number(m[5]),
                    number(m[6]), number(m[7]))
        + QStringLiteral(" %1 |\n").arg(number(m[8]));
}

// ---- the rows ---------------------------------------------------------------------------------

// Medians of this many alternating rounds in this process; a start-up is short and a fresh
// process meets whatever else the machine is doing, so it takes more.
constexpr int Rounds = 9;
constexpr int ProcessRounds = 61;

const QString UntilPlaced = QStringLiteral(" until both lists are filled, every row is placed and the window is painted");

// The two start-ups, each in fresh processes: with the small screenshots, then the large ones.
QList<Row> startupRows(const Data &data, QSize size)
{
    const QString bareWhat = QStringLiteral("bare main window with menu bar and two-panel status bar, until painted");
    const QString bareListingWhat = QStringLiteral("the bare window and the plain listing of the stored directory");
    QList<Row> rows;
    for (const bool first : {true, false}) {
        const QString work = first ? data.work() : data.workLarge();
        const QString figure = first ? QStringLiteral("start-up until the main window is painted (10,000 ROMs stored, both screenshots present)")
                                     : QStringLiteral("the same start-up with 640x576 screenshots");
        const std::vector<double> m = alternate(
            ProcessRounds, {[&](int) { return spawn(QStringLiteral("startup"), work, size).ms; },
                            [&](int) { return spawn(QStringLiteral("bare"), work, size).ms; },
                            [&](int) { return spawn(QStringLiteral("bare"), work, size, data.stored()).ms; }});
        rows.append({figure, QStringLiteral("ms"), m[0], {first ? bareWhat : QStringLiteral("the bare main window above"), m[1]},
                     {bareListingWhat, m[2]}, first ? QStringLiteral("1.15") : QString(),
                     first ? QStringLiteral("1.4") : QString()});
    }
    return rows;
}

Row memoryRow(const Data &data, QSize size)
{
    const std::vector<double> m = alternate(
        5, {[&](int) { return spawn(QStringLiteral("memory"), data.workBig(), size).mib; },
            [&](int) { return spawn(QStringLiteral("bare"), data.workBig(), size).mib; },
            [&](int) { return spawn(QStringLiteral("bare"), data.workBig(), size, data.big()).mib; }});
    return {QStringLiteral("peak resident memory with the 100,000-file directory shown (stored, so shown at start-up)"),
            QStringLiteral("MiB"), m[0], {QStringLiteral("the bare main window above"), m[1]},
            {QStringLiteral("the bare window holding the plain listing of the 100,000 files"), m[2]},
            QStringLiteral("1.3"), QStringLiteral("1.5")};
}

// Start-up with the settings file in a folder of 200,000 files against the same in a folder of
// 10: nothing the launcher does at start-up should grow with the folder it is started in.
Row startFolderRow(const QString &big, const QString &small, QSize size)
{
    const std::vector<double> m =
        alternate(ProcessRounds, {[&](int) { return spawn(QStringLiteral("startup"), big, size).ms; },
                                  [&](int) { return spawn(QStringLiteral("startup"), small, size).ms; }});
    const Floor same{QStringLiteral("the same start-up in a folder of 10 files"), m[1]};
    return {QStringLiteral("start-up until the main window is painted, started in a folder of 200,000 files "
                           "that holds the settings file (10,000 ROMs stored)"),
            QStringLiteral("ms"), m[0], same, same, QStringLiteral("1.05"), QStringLiteral("1.2")};
}

// What keeps the window alive while a directory is read: the read on a thread of its own, the
// window's thread waiting for it, against the same read made directly.
Row backgroundReadRow(const Data &data)
{
    const auto timed = [&](bool background) {
        const Clock::time_point start = Clock::now();
        const host::Result<host::DirectoryEntries> read =
            background ? host::readInBackground(data.stored()) : host::readDirectly(data.stored());
        const double ms = msSince(start);
        if (!read || read->files.size() + read->directories.size() != 10'000)
            qFatal("the read of %s failed", qPrintable(data.stored()));
        return ms;
    };
    const std::vector<double> m =
        alternate(Rounds * 3, {[&](int) { return timed(true); }, [&](int) { return timed(false); }});
    const Floor direct{QStringLiteral("the same read on the window's thread (its subdirectories sorted, as on the thread)"), m[1]};
    return {QStringLiteral("a read of 10,000 names on a thread of its own while the window's thread waits"),
            QStringLiteral("ms"), m[0], direct, direct, QStringLiteral("1.1"), QStringLiteral("1.3")};
}

// The launcher that the rows after start-up measure in this process, its main window shown.
struct Running {
    const Data &data;
    host::Program &program;
    ui::Forms &forms;
    ui::frmMain &main;
};

// Choosing a directory: the figure, then both floors, which must list what the launcher lists.
Row choosingRow(Running &run, const QString &path, const QString &figure, int rounds, const QString &goal,
                const QString &limit)
{
    const QString realWhat = QStringLiteral("getdents64 into one block, a byte match of \"*.gb\", a radix sort of "
                                            "folded keys, a count");
    const QString plainWhat = QStringLiteral("one readdir with a case-insensitive \"*.gb\" match and a strcasecmp sort");
    run.program.runEvent([&] { run.main.dirDirectory->setPath(path); });
    checkFloors(path, *run.main.filFiles);
    const size_t expected = size_t(run.main.filFiles->ListCount());
    int mostReads = 0;
    const std::vector<double> m = alternate(
        rounds, {[&](int) {
                     int reads = 0;
                     const double ms = chooseDirectory(run.program, run.main, path, run.data.empty(), &reads);
                     mostReads = std::max(mostReads, reads);
                     return ms;
                 },
                 [&](int) { return timeFastListing(path, expected); },
                 [&](int) { return timePlainListing(path, expected); }});
    return {figure + QStringLiteral("; reads of the directory in that event: %1").arg(mostReads),
            QStringLiteral("ms"), m[0], {realWhat, m[1]}, {plainWhat, m[2]}, goal, limit};
}

// A click on a file in the stored directory, two ROMs in turn so that every click really changes
// what is shown.
Row fileClickRow(Running &run)
{
    run.program.runEvent([&] { run.main.dirDirectory->setPath(run.data.stored()); });
    const auto shot = [&](int round, int which) {
        return run.data.shots() + QStringLiteral("/rom0000%1.gb%2.bmp").arg(2 + (round & 1)).arg(which);
    };
    const std::vector<double> m = alternate(
        21, {[&](int round) {
                 const QString name = QStringLiteral("rom0000%1.gb").arg(2 + (round & 1));
                 int row = 0;
                 while (run.main.filFiles->List(row) != name)
                     ++row;
                 run.main.filFiles->selectionModel()->setCurrentIndex(run.main.filFiles->model()->index(row, 0),
                                                                      QItemSelectionModel::ClearAndSelect);
                 const Clock::time_point start = Clock::now();
                 run.program.runEvent([&] { run.main.filFiles->Click.raise(); });
                 return msSince(start) * 1000;
             },
             [&](int round) {
                 const Clock::time_point start = Clock::now();
                 QImage first = plainBitmap(shot(round, 1));
                 QImage second = plainBitmap(shot(round, 2));
                 const double us = msSince(start) * 1000;
                 if (first.isNull() || second.isNull())
                     qFatal("the real floor cannot read the screenshots");
                 return us;
             },
             [&](int round) {
                 const Clock::time_point start = Clock::now();
                 QImage first = QImageReader(shot(round, 1)).read();
                 QImage second = QImageReader(shot(round, 2)).read();
                 const double us = msSince(start) * 1000;
                 if (first.isNull() || second.isNull())
                     qFatal("the plain floor cannot read the screenshots");
                 return us;
             }});
    // The selections made above choose as a screen reader's do, once the program waits again:
    // that Click comes here, outside the measures.
    QCoreApplication::processEvents();
    return {QStringLiteral("a file click until the status panel and both 160x144 screenshots are set"),
            QStringLiteral("µs"), m[0],
            {QStringLiteral("reading both files whole and copying their rows into two images"), m[1]},
            {QStringLiteral("decoding the same two files with QImageReader"), m[2]}, QStringLiteral("1.2"),
            QStringLiteral("1.5"), true};
}

// A share that answers every call after this many milliseconds, as a NAS does.
constexpr int ShareDelayMs = 50;

// Reads a file whole as `cat` does: open, fstat, reads until the end, close. Returns the bytes
// read, or -1.
qint64 catFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    qint64 total = ::fstat(fd, &st) == 0 ? 0 : -1;
    static char buffer[128 * 1024];
    ssize_t n;
    while (total >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        total += n;
    if (::close(fd) != 0 || total != qint64(st.st_size))
        return -1;
    return total;
}

// The calls the share was asked since the last time, once every file opened has been released:
// the kernel hands the file system a close after the program's close has returned.
QStringList settledCalls(testing::StallFs &fs)
{
    QStringList calls = fs.takeCalls();
    const Clock::time_point start = Clock::now();
    while (testing::StallFs::count(calls, QStringLiteral("open")) > testing::StallFs::count(calls, QStringLiteral("release"))
           && msSince(start) < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        calls += fs.takeCalls();
    }
    return calls;
}

// How many calls of each operation, in the order first made: "getattr 4, open 2, ...".
QString callsByOperation(const QStringList &calls)
{
    QStringList ops;
    QList<int> counts;
    for (const QString &call : calls) {
        const QString op = call.section(QLatin1Char(' '), 0, 0);
        const qsizetype at = ops.indexOf(op);
        if (at < 0) {
            ops.append(op);
            counts.append(1);
        } else {
            ++counts[at];
        }
    }
    QStringList parts;
    for (qsizetype i = 0; i < ops.size(); ++i)
        parts << QStringLiteral("%1 %2").arg(ops[i]).arg(counts[i]);
    return parts.join(QStringLiteral(", "));
}

// A click on a ROM whose two screenshots lie on a share that answers every call after a fixed
// delay (the tests' FUSE file system), against reading the same two files whole as `cat` does
// on the same share: the calls the share is asked, and the time. Two ROMs in turn, as above.
QList<Row> shareClickRows(Running &run)
{
    const QString callsFigure = QStringLiteral("FUSE calls of a file click whose screenshots are on a share "
                                               "answering every call after %1 ms").arg(ShareDelayMs);
    const QString timeFigure = QStringLiteral("a file click on that share until the status panel and both "
                                              "160x144 screenshots are set");
    const QString floorWhat = QStringLiteral("reading both files whole as cat does (open, fstat, read, close) on the same share");
    QTemporaryDir scratch(run.data.root + QStringLiteral("/share-XXXXXX"));
    testing::StallFs fs(scratch.path());
    if (!fs.whyNotMounted().isEmpty()) {
        std::printf("the share rows are not measured: %s\n", qPrintable(fs.whyNotMounted()));
        return {{callsFigure, QStringLiteral("calls"), 0, {}, {}, QStringLiteral("1.0"), QStringLiteral("1.2"), false, fs.whyNotMounted()},
                {timeFigure, QStringLiteral("ms"), 0, {}, {}, QStringLiteral("1.0"), QStringLiteral("1.2"), false, fs.whyNotMounted()}};
    }
    QDir().mkpath(fs.backing(QStringLiteral("shots")));
    const auto shotName = [](int round, int which) {
        return QStringLiteral("rom0000%1.gb%2.bmp").arg(2 + (round & 1)).arg(which);
    };
    for (int rom = 0; rom < 2; ++rom)
        for (int which = 1; which <= 2; ++which)
            if (!QFile::copy(run.data.shots() + QLatin1Char('/') + shotName(rom, which),
                             fs.backing(QStringLiteral("shots/") + shotName(rom, which))))
                qFatal("cannot copy the screenshots onto the share");
    const QString localShots = run.forms.txtScreen().Text();
    run.program.runEvent([&] {
        run.forms.txtScreen().setText(fs.mounted(QStringLiteral("shots")));
        run.main.dirDirectory->setPath(run.data.stored());
    });
    fs.setRule("delay * " + QByteArray::number(ShareDelayMs));
    settledCalls(fs);

    std::vector<double> clickCalls, catCalls;
    QString clickOps, catOps;
    const std::vector<double> m = alternate(
        Rounds, {[&](int round) {
                     const QString name = QStringLiteral("rom0000%1.gb").arg(2 + (round & 1));
                     int row = 0;
                     while (run.main.filFiles->List(row) != name)
                         ++row;
                     run.main.filFiles->selectionModel()->setCurrentIndex(
                         run.main.filFiles->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
                     settledCalls(fs);
                     const Clock::time_point start = Clock::now();
                     run.program.runEvent([&] { run.main.filFiles->Click.raise(); });
                     const double ms = msSince(start);
                     if (run.main.Picture1->picture().isNull() || run.main.Picture2->picture().isNull())
                         qFatal("a click did not show the screenshots on the share");
                     const QStringList calls = settledCalls(fs);
                     if (round >= 0) {
                         clickCalls.push_back(calls.size());
                         clickOps = callsByOperation(calls);
                     }
                     return ms;
                 },
                 [&](int round) {
                     settledCalls(fs);
                     const Clock::time_point start = Clock::now();
                     const bool read = catFile(fs.mounted(QStringLiteral("shots/") + shotName(round, 1))) > 0
                         && catFile(fs.mounted(QStringLiteral("shots/") + shotName(round, 2))) > 0;
                     const double ms = msSince(start);
                     if (!read)
                         qFatal("the floor cannot read the screenshots on the share");
                     const QStringList calls = settledCalls(fs);
                     if (round >= 0) {
                         catCalls.push_back(calls.size());
                         catOps = callsByOperation(calls);
                     }
                     return ms;
                 }});
    fs.setRule(QByteArray());
    run.program.runEvent([&] { run.forms.txtScreen().setText(localShots); });
    QCoreApplication::processEvents(); // as above, after the file click's rounds
    std::printf("a click asks the share: %s\nreading the two files as cat does asks it: %s\n", qPrintable(clickOps),
                qPrintable(catOps));
    const Floor callsFloor{floorWhat + QStringLiteral(" (%1)").arg(catOps), median(catCalls)};
    const Floor timeFloor{floorWhat, m[1]};
    return {{callsFigure + QStringLiteral(" (%1)").arg(clickOps), QStringLiteral("calls"), median(clickCalls),
             callsFloor, callsFloor, QStringLiteral("1.0"), QStringLiteral("1.2")},
            {timeFigure, QStringLiteral("ms"), m[0], timeFloor, timeFloor, QStringLiteral("1.0"), QStringLiteral("1.2")}};
}

// "Close and Save" of the settings window, against the same 512 bytes saved all or nothing and
// written in place.
Row closeAndSaveRow(Running &run)
{
    ui::frmSettings &settings = run.forms.settings();
    const QString settingsPath = run.data.work() + QStringLiteral("/Gameboy.INI");
    settings.cmdClose_Click();
    QFile saved(settingsPath);
    saved.open(QIODevice::ReadOnly);
    const QByteArray records = saved.read(4 * host::RecordLength);
    saved.close();
    // The real floor saves into a directory of its own, so that the launcher's file and its
    // mark as the one writer stay untouched.
    const QString floorDir = run.data.root + QStringLiteral("/save-floor");
    QDir().mkpath(floorDir);
    const QByteArray floorFile = QFile::encodeName(floorDir + QStringLiteral("/Gameboy.INI"));
    const QByteArray floorNew = floorFile + ".new";
    const std::vector<double> m = alternate(
        Rounds,
        {[&](int) {
             settings.Show();
             const Clock::time_point start = Clock::now();
             run.program.runEvent([&] { settings.cmdClose_Click(); });
             return msSince(start);
         },
         [&](int) {
             const Clock::time_point start = Clock::now();
             const int fd = ::open(floorNew.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
             if (fd < 0 || ::write(fd, records.constData(), size_t(records.size())) != records.size()
                 || ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(floorNew.constData(), floorFile.constData()) != 0)
                 qFatal("the real floor cannot save");
             const int dirFd = ::open(QFile::encodeName(floorDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ::fsync(dirFd);
             ::close(dirFd);
             QByteArray again(records.size(), '\0');
             const int in = ::open(floorFile.constData(), O_RDONLY | O_CLOEXEC);
             const bool read = in >= 0 && ::read(in, again.data(), size_t(again.size())) == again.size();
             ::close(in);
             const double ms = msSince(start);
             if (!read || again != records)
                 qFatal("the real floor's save did not read back");
             return ms;
         },
         [&](int) {
             QFile file(settingsPath);
             const Clock::time_point start = Clock::now();
             if (!file.open(QIODevice::ReadWrite))
                 qFatal("cannot open %s", qPrintable(settingsPath));
             file.write(records);
             file.flush();
             file.seek(0);
             const QByteArray again = file.read(records.size());
             file.close();
             const double ms = msSince(start);
             if (again != records)
                 qFatal("the settings file did not read back");
             return ms;
         }});
    return {QStringLiteral("\"Close and Save\" (save, start-up sequence again, hide) with 10,000 files shown"),
            QStringLiteral("ms"), m[0],
            {QStringLiteral("an all-or-nothing save of 512 bytes (a new file, fsync, rename, fsync of the "
                            "directory) read back"),
             m[1]},
            {QStringLiteral("writing and reading 512 bytes in place, nothing handed to the disk"), m[2]},
            QString(), QString()};
}

// The file chooser a user would otherwise take, against the launcher choosing the same
// directory, both until the whole sorted list is shown. `huge`, where given, adds one round of
// the million-file directory.
QList<Chooser> chooserRows(Running &run, const QString &huge)
{
    QList<Chooser> choosers;
    for (const bool small : {true, false}) {
        const QString path = small ? run.data.stored() : run.data.big();
        const QString label = small ? QStringLiteral("10,000 files") : QStringLiteral("100,000 files");
        const int roundsHere = small ? 5 : 3;
        DialogList complete;
        run.program.runEvent([&] { run.main.dirDirectory->setPath(path); });
        const size_t expected = size_t(run.main.filFiles->ListCount());
        // It shows the ten subdirectories and the ROMs, as the launcher's two lists do. A dialog
        // that shows less, or never settles, is reported as not done and the run goes on.
        if (openFileDialog(path, &complete, 120000) < 0 || complete.rows != int(expected) + 10) {
            std::printf("the file dialog showed %d entries of %s, not the %zu expected\n", complete.rows,
                        qPrintable(path), expected + 10);
            choosers.append({label, chooseDirectory(run.program, run.main, path, run.data.empty()), -1,
                             timeFastListing(path, expected)});
            continue;
        }
        const std::vector<double> m =
            alternate(roundsHere, {[&](int) { return chooseDirectory(run.program, run.main, path, run.data.empty()); },
                                   [&](int) {
                                       DialogList target = complete;
                                       const double ms = openFileDialog(path, &target, 120000);
                                       // Never done counts as the two minutes it was given.
                                       return ms < 0 ? 120000.0 : ms;
                                   },
                                   [&](int) { return timeFastListing(path, expected); }});
        choosers.append({label, m[0], m[1], m[2]});
    }
    if (!huge.isEmpty()) {
        // One round: the dialog holds a million files' details.
        run.program.runEvent([&] { run.main.dirDirectory->setPath(huge); });
        const int files = run.main.filFiles->ListCount();
        const double dialogMs = spawnDialog(huge, files + 10);
        const double launcherMs = chooseDirectory(run.program, run.main, huge, run.data.empty());
        choosers.append({QStringLiteral("1,000,000 files (one round)"), launcherMs, dialogMs,
                         timeFastListing(huge, size_t(files))});
    }
    return choosers;
}

QString pieceTable(const QString &huge, const QString &hugeTitles, QSize viewSize)
{
    const QString header = QStringLiteral("| directory of 1,000,000 files | read into one block | match and list | "
                                          "sort of the matching | view, batched | view, one pass | "
                                          "getdents64 into one block | "
                                          "byte match | radix sort | count |\n"
                                          "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    return header + pieces(QStringLiteral("\"romNNNNNN\""), huge, viewSize)
        + pieces(QStringLiteral("titles"), hugeTitles, viewSize);
}

void writeResults(const QString &result, const QString &resultsFile)
{
    std::printf("\n%s", qPrintable(result));
    if (resultsFile.isEmpty())
        return;
    QFile out(resultsFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        qFatal("cannot write %s", qPrintable(resultsFile));
    out.write("Measured by `make bench` (bench/bench_launcher.cpp): medians of alternating rounds, "
              "each figure beside its floors from the same run.\n\n");
    out.write(result.toUtf8());
}

QString absolutePathOfArgument(int index)
{
    const QString argument = QCoreApplication::arguments().value(index);
    return argument.isEmpty() ? QString() : QFileInfo(argument).absoluteFilePath();
}

} // namespace

int main(int argc, char *argv[])
{
    // As the launcher's own main does, for the launcher and its floors alike.
    host::useOneHeap();
    qInstallMessageHandler(quietMessages);
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--dialog") == 0) {
        QApplication app(argc, argv);
        return runDialogChild(QCoreApplication::arguments().at(2));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("palvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QString resultsFile = absolutePathOfArgument(1);
    // Where the data kept between runs lives; without it the million-file rows are left out.
    const QString dataDir = absolutePathOfArgument(2);
    const QString huge = dataDir.isEmpty() ? QString() : hugeDirectory(dataDir, Names::Numbered);
    const QString hugeTitles = dataDir.isEmpty() ? QString() : hugeDirectory(dataDir, Names::Titles);

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/palvane-bench-XXXXXX"));
    if (!dir.isValid())
        qFatal("cannot create a temporary directory");
    const Data data{dir.path()};
    std::printf("Generating 2 x %d + %d files in %s ...\n", BigCount, StoredCount, qPrintable(data.root));
    std::fflush(stdout);
    generate(data);
    // The generated files' writeback would otherwise fall into the first rounds.
    ::sync();

    // Start-up and memory first, while this process is still small and quiet.
    QDir::setCurrent(data.root);
    const QSize size = launcherSize();
    QList<Row> rows = startupRows(data, size);
    rows.append(memoryRow(data, size));
    {
        // Kept between runs where there is a data directory, as making them takes a while.
        const QString kept = dataDir.isEmpty() ? data.root : dataDir;
        rows.append(startFolderRow(startFolder(kept, 200000, data), startFolder(kept, 10, data), size));
    }

    QDir::setCurrent(data.work());
    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    ui::frmMain &main = startLauncher(forms);
    main.grab();
    Running run{data, program, forms, main};

    rows.append(backgroundReadRow(data));
    rows.append(choosingRow(run, data.big(), QStringLiteral("choosing a directory of 100,000 files (\"romNNNNN\")") + UntilPlaced,
                            Rounds, QStringLiteral("1.3"), QStringLiteral("2.5")));
    rows.append(choosingRow(run, data.bigTitles(),
                            QStringLiteral("choosing a directory of 100,000 files (titles sharing long beginnings, mixed case)")
                                + UntilPlaced,
                            Rounds, QStringLiteral("1.3"), QStringLiteral("2.5")));
    if (!huge.isEmpty()) {
        rows.append(choosingRow(run, huge, QStringLiteral("choosing a directory of 1,000,000 files (\"romNNNNNN\")") + UntilPlaced,
                                3, QStringLiteral("1.3"), QStringLiteral("1.6")));
        rows.append(choosingRow(run, hugeTitles,
                                QStringLiteral("choosing a directory of 1,000,000 files (titles sharing long beginnings, mixed case)")
                                    + UntilPlaced,
                                3, QStringLiteral("1.3"), QStringLiteral("1.6")));
    }
    rows.append(fileClickRow(run));
    rows.append(shareClickRows(run));
    rows.append(closeAndSaveRow(run));
    const QList<Chooser> choosers = chooserRows(run, huge);
    const QString pieces = huge.isEmpty() ? QString() : pieceTable(huge, hugeTitles, main.filFiles->size());

    const QString result = table(rows) + QStringLiteral("\nQt's own file chooser beside the launcher, until the "
                                                        "complete sorted list is shown:\n\n")
        + chooserTable(choosers)
        + (pieces.isEmpty() ? QString()
                            : QStringLiteral("\nWhere the choice of a directory of 1,000,000 files goes "
                                             "(medians, ms):\n\n")
                   + pieces);
    writeResults(result, resultsFile);
    program.End();
    return 0;
}
