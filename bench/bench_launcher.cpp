// Times what the launcher does on every start and every click, each figure beside a floor: the
// least that any program doing the same job on this machine must spend, measured in the same
// run in alternating rounds so that both see the same caches and the same load. Start-up and
// memory are measured in fresh child processes of this same program, one per round; a
// start-up counts from the moment the process is started, as the user's does.
//
//   palvane_bench [results.md]     runs everything, prints the table and writes it there

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/listing/BackgroundRead.h>
#include <host/listing/DirectoryReader.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <strings.h>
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

// 90% "romNNNNN.gb", 5% "ROMNNNNN.GB", the rest ".txt" files, and ten subdirectories named as
// ROMs are.
void fillRomDirectory(const QString &path, int count)
{
    QDir().mkpath(path);
    const int lower = count * 90 / 100;
    const int upper = count * 5 / 100;
    const int directories = 10;
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        if (i < lower)
            touch(path + QStringLiteral("/rom%1.gb").arg(number));
        else if (i < lower + upper)
            touch(path + QStringLiteral("/ROM%1.GB").arg(number));
        else if (i < count - directories)
            touch(path + QStringLiteral("/notes%1.txt").arg(number));
        else
            QDir().mkdir(path + QStringLiteral("/rom%1.gb").arg(number));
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

QByteArray settingsRecords(const QList<QString> &texts)
{
    QByteArray bytes;
    for (const QString &text : texts) {
        QByteArray record(host::RecordLength, '\0');
        const QByteArray encoded = QFile::encodeName(text);
        qToLittleEndian<quint16>(quint16(encoded.size()), record.data());
        record.replace(2, encoded.size(), encoded);
        bytes += record;
    }
    return bytes;
}

void writeSettings(const QString &workDir, const QString &romDir, const QString &rom, const Data &data)
{
    QDir().mkpath(workDir);
    QFile file(workDir + QStringLiteral("/Gameboy.INI"));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings file in %s", qPrintable(workDir));
    file.write(settingsRecords({romDir + QLatin1Char('/') + rom, QString(), data.shots(), romDir}));
}

void generate(const Data &data)
{
    fillRomDirectory(data.big(), BigCount);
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

// The directory of a million files takes longer to make than to measure, so it is made once
// under `dataDir` and kept for later runs; a hidden file, which the lists leave out, marks it
// complete.
QString hugeDirectory(const QString &dataDir)
{
    const QString path = dataDir + QStringLiteral("/huge-%1").arg(HugeCount);
    const QString complete = path + QStringLiteral("/.complete");
    if (QFile::exists(complete))
        return path;
    std::printf("Generating %d files in %s once ...\n", HugeCount, qPrintable(path));
    std::fflush(stdout);
    QDir(path).removeRecursively();
    fillRomDirectory(path, HugeCount);
    touch(complete);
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
    forms.program().RunEvent([&] { forms.mainForm(); });
    forms.mainForm().Show();
    return forms.mainForm();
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
        auto window = bareWindow(size);
        window->show();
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

ChildResult spawn(const QString &mode, const QString &workDir, QSize size)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setWorkingDirectory(workDir);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setArguments({QStringLiteral("--child"), mode, QString::number(size.width()),
                        QString::number(size.height()),
                        QString::number(qint64(Clock::now().time_since_epoch().count()))});
    child.start();
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        qFatal("the %s child failed", qPrintable(mode));
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    return {fields.value(0).toDouble(), fields.value(1).toDouble() / 1024};
}

// ---- rounds and the table -------------------------------------------------------------------

struct Row {
    QString figure;
    QString floor;
    QString unit;
    double value;
    double floorValue;
    QString goal;
    QString limit;
};

// Figure and floor take turns, so that neither gets the warmer caches or the quieter moments.
std::pair<double, double> alternate(int rounds, const std::function<double(int)> &figure,
                                    const std::function<double(int)> &floor)
{
    figure(-1);
    floor(-1);
    std::vector<double> figures, floors;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            floors.push_back(floor(round));
            figures.push_back(figure(round));
        } else {
            figures.push_back(figure(round));
            floors.push_back(floor(round));
        }
    }
    return {median(figures), median(floors)};
}

QString number(double value)
{
    return value >= 100 ? QString::number(value, 'f', 0) : QString::number(value, 'f', value >= 10 ? 1 : 2);
}

QString table(const QList<Row> &rows)
{
    QString out = QStringLiteral("| figure | measured | floor | floor measured | ratio | goal | must not exceed |\n"
                                 "|---|---:|---|---:|---:|---:|---:|\n");
    for (const Row &row : rows) {
        const double ratio = row.value / row.floorValue;
        QString verdict;
        if (!row.limit.isEmpty())
            verdict = ratio <= row.limit.toDouble() ? QString() : QStringLiteral(" **over**");
        out += QStringLiteral("| %1 | %2 %3 | %4 | %5 %3 | %6%7 | %8 | %9 |\n")
                   .arg(row.figure, number(row.value), row.unit, row.floor, number(row.floorValue),
                        QString::number(ratio, 'f', 2), verdict, row.goal.isEmpty() ? QStringLiteral("report") : row.goal,
                        row.limit.isEmpty() ? QStringLiteral("—") : row.limit);
    }
    return out;
}

// The offscreen platform warns of every window call it cannot honour; only failures matter here.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietMessages);
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("palvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QString resultsArgument = QCoreApplication::arguments().value(1);
    const QString resultsFile = resultsArgument.isEmpty() ? QString() : QFileInfo(resultsArgument).absoluteFilePath();
    // Where the data kept between runs lives; without it the million-file row is left out.
    const QString dataArgument = QCoreApplication::arguments().value(2);
    const QString huge = dataArgument.isEmpty() ? QString() : hugeDirectory(QFileInfo(dataArgument).absoluteFilePath());

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/palvane-bench-XXXXXX"));
    if (!dir.isValid())
        qFatal("cannot create a temporary directory");
    const Data data{dir.path()};
    std::printf("Generating %d + %d files in %s ...\n", BigCount, StoredCount, qPrintable(data.root));
    std::fflush(stdout);
    generate(data);
    // The generated files' writeback would otherwise fall into the first rounds.
    ::sync();

    QList<Row> rows;
    const int rounds = 9;
    // A start-up is short and a fresh process meets whatever else the machine is doing.
    const int processRounds = 61;

    // Start-up and memory first, while this process is still small and quiet.
    const QSize size = [&] {
        QDir::setCurrent(data.root);
        return launcherSize();
    }();
    {
        auto [figure, floor] = alternate(
            processRounds, [&](int) { return spawn(QStringLiteral("startup"), data.work(), size).ms; },
            [&](int) { return spawn(QStringLiteral("bare"), data.work(), size).ms; });
        rows.append({QStringLiteral("start-up until the main window is painted (10,000 ROMs stored, both screenshots present)"),
                     QStringLiteral("bare main window with menu bar and two-panel status bar, until painted"),
                     QStringLiteral("ms"), figure, floor, QStringLiteral("1.25"), QStringLiteral("1.5")});
    }
    {
        auto [figure, floor] = alternate(
            processRounds, [&](int) { return spawn(QStringLiteral("startup"), data.workLarge(), size).ms; },
            [&](int) { return spawn(QStringLiteral("bare"), data.workLarge(), size).ms; });
        rows.append({QStringLiteral("the same start-up with 640x576 screenshots"),
                     QStringLiteral("the bare main window above"), QStringLiteral("ms"), figure, floor,
                     QString(), QString()});
    }
    {
        auto [figure, floor] = alternate(
            5, [&](int) { return spawn(QStringLiteral("memory"), data.workBig(), size).mib; },
            [&](int) { return spawn(QStringLiteral("bare"), data.workBig(), size).mib; });
        rows.append({QStringLiteral("peak resident memory with the 100,000-file directory shown (stored, so shown at start-up)"),
                     QStringLiteral("the bare main window above"), QStringLiteral("MiB"), figure, floor,
                     QStringLiteral("1.4"), QStringLiteral("1.6")});
    }

    QDir::setCurrent(data.work());
    host::Program program(host::realMessageBoxes());
    ui::Forms forms(program);
    ui::frmMain &main = startLauncher(forms);
    main.grab();

    {
        auto [figure, floor] = alternate(
            rounds,
            [&](int) {
                program.RunEvent([&] { main.dirDirectory->setPath(data.empty()); });
                main.grab();
                const Clock::time_point start = Clock::now();
                // As a double-click on the entry delivers it.
                program.RunEvent([&] { main.dirDirectory->setPath(data.big()); });
                main.grab();
                return msSince(start);
            },
            [&](int) {
                const Clock::time_point start = Clock::now();
                const std::vector<std::string> names = plainListing(data.big());
                const double ms = msSince(start);
                if (qsizetype(names.size()) != main.filFiles->ListCount())
                    qFatal("the floor lists %lld names, the launcher %d", qlonglong(names.size()),
                           main.filFiles->ListCount());
                return ms;
            });
        rows.append({QStringLiteral("choosing a directory of 100,000 files until both lists are filled and painted"),
                     QStringLiteral("one readdir with a case-insensitive \"*.gb\" match and a sort by name"),
                     QStringLiteral("ms"), figure, floor, QStringLiteral("1.5"), QStringLiteral("2.5")});
    }

    {
        // What keeps the window alive while a directory is read: the read on a thread of its
        // own, the window's thread waiting for it.
        const auto timed = [&](bool background) {
            host::DirectoryEntries entries;
            int number = 0;
            QString reason;
            const Clock::time_point start = Clock::now();
            const bool ok = background ? host::readInBackground(data.stored(), &entries, &number, &reason)
                                       : host::readDirectlySorted(data.stored(), &entries, &number, &reason);
            const double ms = msSince(start);
            if (!ok || entries.files.size() + entries.directories.size() != 10'000)
                qFatal("the read of %s failed: %s", qPrintable(data.stored()), qPrintable(reason));
            return ms;
        };
        auto [figure, floor] = alternate(
            rounds * 3, [&](int) { return timed(true); }, [&](int) { return timed(false); });
        rows.append({QStringLiteral("a read of 10,000 names on a thread of its own while the window's thread waits"),
                     QStringLiteral("the same read and sort on the window's thread"), QStringLiteral("ms"),
                     figure, floor, QStringLiteral("1.1"), QStringLiteral("1.3")});
    }

    if (!huge.isEmpty()) {
        // Both lists show the directory from one read, however long the event takes.
        const host::DirectoryReader *reader = main.findChild<host::DirectoryReader *>();
        int mostReads = 0;
        auto [figure, floor] = alternate(
            3,
            [&](int) {
                program.RunEvent([&] { main.dirDirectory->setPath(data.empty()); });
                main.grab();
                const int readsBefore = reader->reads();
                const Clock::time_point start = Clock::now();
                program.RunEvent([&] { main.dirDirectory->setPath(huge); });
                main.grab();
                const double ms = msSince(start);
                mostReads = std::max(mostReads, reader->reads() - readsBefore);
                return ms;
            },
            [&](int) {
                const Clock::time_point start = Clock::now();
                const std::vector<std::string> names = plainListing(huge);
                const double ms = msSince(start);
                if (qsizetype(names.size()) != main.filFiles->ListCount())
                    qFatal("the floor lists %lld names, the launcher %d", qlonglong(names.size()),
                           main.filFiles->ListCount());
                return ms;
            });
        rows.append({QStringLiteral("choosing a directory of 1,000,000 files until both lists are filled and painted; "
                                    "reads of the directory in that event: %1").arg(mostReads),
                     QStringLiteral("one readdir with a case-insensitive \"*.gb\" match and a sort by name"),
                     QStringLiteral("ms"), figure, floor, QString(), QString()});
    }

    program.RunEvent([&] { main.dirDirectory->setPath(data.stored()); });
    {
        // Two ROMs in turn, so that every click really changes what is shown.
        const auto shot = [&](int round, int which) {
            return data.shots() + QStringLiteral("/rom0000%1.gb%2.bmp").arg(2 + (round & 1)).arg(which);
        };
        auto [figure, floor] = alternate(
            21,
            [&](int round) {
                const QString name = QStringLiteral("rom0000%1.gb").arg(2 + (round & 1));
                int row = 0;
                while (main.filFiles->List(row) != name)
                    ++row;
                main.filFiles->selectionModel()->setCurrentIndex(main.filFiles->model()->index(row, 0),
                                                                 QItemSelectionModel::ClearAndSelect);
                const Clock::time_point start = Clock::now();
                program.RunEvent([&] { main.filFiles->Click.raise(); });
                return msSince(start) * 1000;
            },
            [&](int round) {
                const Clock::time_point start = Clock::now();
                QImage first = QImageReader(shot(round, 1)).read();
                QImage second = QImageReader(shot(round, 2)).read();
                const double us = msSince(start) * 1000;
                if (first.isNull() || second.isNull())
                    qFatal("the floor cannot read the screenshots");
                return us;
            });
        rows.append({QStringLiteral("a file click until the status panel and both 160x144 screenshots are set"),
                     QStringLiteral("decoding the same two files with QImageReader"), QStringLiteral("µs"),
                     figure, floor, QStringLiteral("1.2"), QStringLiteral("1.5")});
    }

    {
        ui::frmSettings &settings = forms.settings();
        const QString settingsPath = data.work() + QStringLiteral("/Gameboy.INI");
        settings.cmdClose_Click();
        QFile saved(settingsPath);
        saved.open(QIODevice::ReadOnly);
        const QByteArray records = saved.read(4 * host::RecordLength);
        saved.close();
        auto [figure, floor] = alternate(
            rounds,
            [&](int) {
                settings.Show();
                const Clock::time_point start = Clock::now();
                program.RunEvent([&] { settings.cmdClose_Click(); });
                return msSince(start);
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
            });
        rows.append({QStringLiteral("\"Close and Save\" (save, start-up sequence again, hide) with 10,000 files shown"),
                     QStringLiteral("writing and reading 512 bytes through the same file"), QStringLiteral("ms"),
                     figure, floor, QString(), QString()});
    }

    const QString result = table(rows);
    std::printf("\n%s", qPrintable(result));
    if (!resultsFile.isEmpty()) {
        QFile out(resultsFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
            qFatal("cannot write %s", qPrintable(resultsFile));
        out.write("Measured by `make bench` (bench/bench_launcher.cpp): medians of alternating rounds, "
                  "each figure beside its floor from the same run.\n\n");
        out.write(result.toUtf8());
    }
    program.End();
    return 0;
}
