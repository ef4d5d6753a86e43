/*
 * Times the choice of a directory in the launcher beside its two listing floors, and takes the
 * choice of a million-file directory apart. choosingRows makes one row per data directory through
 * choosingRow. choosingRow sets the path once, has checkFloors confirm that both floors list what
 * the file list shows, then alternates the launcher's chooseDirectory with timeRealListingFloor
 * and timePlainListingFloor. piecesSection, where the huge directories exist, calls pieces on each
 * of them. pieces times the launcher's own steps and the real floor's steps separately in four
 * rounds.
 */
#include "listing/Listing.h"

#include "harness/Timing.h"
#include "listing/ListingFloors.h"

#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/NameListModel.h>
#include <host/listing/NameOrder.h>
#include <host/os/Directories.h>
#include <host/listing/NamePattern.h>
#include <host/runtime/Program.h>
#include <ui/frmMain.h>

#include <QListView>

#include <algorithm>
#include <strings.h>

namespace bench {
namespace {

// Appended to every figure in choosingRows, so the rows say where their timing stops.
const QString UntilPlaced = QStringLiteral(" until both lists are filled, every row is placed and the window is painted");

// The floors list the same names in the same order as the launcher, or they measure another job.
void checkFloors(const QString &path, host::FileListBox &files)
{
    // Names are compared index by index. The real floor must match the launcher's list exactly, as
    // Latin-1. The plain floor only has to match the real floor under strcasecmp, because its sort
    // leaves names that fold alike in either order.
    floors::GetdentsRadixListing real;
    real.list(path);
    const std::vector<std::string> plain = floors::readdirStrcasecmpListing(path);
    if (real.count() != size_t(files.ListCount()) || plain.size() != real.count())
        qFatal("the floors list %zu and %zu names of %s, the launcher %d", real.count(), plain.size(),
               qPrintable(path), files.ListCount());
    for (size_t i = 0; i < real.count(); ++i) {
        const std::string_view name = real.name(real.names()[i]);
        if (QString::fromLatin1(name.data(), qsizetype(name.size())) != files.List(int(i)))
            qFatal("the real floor lists %s where the launcher lists %s", std::string(name).c_str(),
                   qPrintable(files.List(int(i))));
        if (::strcasecmp(plain[i].c_str(), std::string(name).c_str()) != 0)
            qFatal("the plain floor lists %s where the real floor lists %s", plain[i].c_str(), std::string(name).c_str());
    }
}

// The count is checked after the clock stops, so the check is not timed; a mismatch ends the run.
double timePlainListingFloor(const QString &path, size_t expected)
{
    const Clock::time_point start = Clock::now();
    const std::vector<std::string> names = floors::readdirStrcasecmpListing(path);
    const double ms = msSince(start);
    if (names.size() != expected)
        qFatal("the plain floor lists %zu names of %s, the launcher %zu", names.size(), qPrintable(path), expected);
    return ms;
}

// Choosing a directory: the figure, then both floors, which must list what the launcher lists.
Row choosingRow(Running &run, const QString &path, const QString &figure, int rounds, const QString &goal,
                const QString &limit)
{
    const QString realWhat = QStringLiteral("getdents64 into one block, a byte match of \"*.gb\", a radix sort of "
                                            "folded keys, a count");
    const QString plainWhat = QStringLiteral("one readdir with a case-insensitive \"*.gb\" match and a strcasecmp sort");
    // Choosing the path once before the check fills the file list, and its count becomes the
    // number both floors must reach in every round.
    run.program.runEvent([&] { run.main.dirDirectory->setPath(path); });
    checkFloors(path, *run.main.filFiles);
    const size_t expected = size_t(run.main.filFiles->ListCount());
    // The largest count of reads over all rounds, including the uncounted warm-up with round -1,
    // since alternate calls this lambda for the warm-up too.
    int mostReads = 0;
    const std::vector<double> m = alternate(
        rounds, {[&](int) {
                     int reads = 0;
                     const double ms = chooseDirectory(run, path, &reads);
                     mostReads = std::max(mostReads, reads);
                     return ms;
                 },
                 [&](int) { return timeRealListingFloor(path, expected); },
                 [&](int) { return timePlainListingFloor(path, expected); }});
    // m follows the order of the measures: launcher, real floor, plain floor. goalOnPlain keeps
    // its default of false, so the goal is a ratio to the real floor.
    return {figure + QStringLiteral("; reads of the directory in that event: %1").arg(mostReads),
            QStringLiteral("ms"), m[0], {realWhat, m[1]}, {plainWhat, m[2]}, goal, limit};
}

// The launcher's path through a directory taken apart, each piece timed on its own beside the
// real floor's pieces: the read into one block of names, the match and the list of where the
// matching names stand, their sort, and a list view like the file list given them until every
// row has its place and is painted, in batches as the file list places them and in one pass.
QString pieces(const QString &label, const QString &path, QSize viewSize)
{
    // There are nine columns: read, match, sort, batched view and single-pass view, then
    // readBlock, matchSuffix, radixSort and count. Each call to timed takes the next column, so
    // the order of the calls must match the header in piecesSection.
    std::vector<std::vector<double>> times(9);
    for (int round = 0; round < 4; ++round) {
        int column = 0;
        // Round 0 runs every piece but records nothing, as a warm-up, so each column gets three
        // times and its median is the middle one.
        const auto timed = [&](const std::function<void()> &work) {
            const Clock::time_point start = Clock::now();
            work();
            if (round > 0)
                times[size_t(column)].push_back(msSince(start));
            ++column;
        };
        {
            // The names are held by a shared pointer because host::NameList is built from that
            // pointer together with the matching rows.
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
            // Each layout mode gets a fresh view, shown and grabbed before the clock starts, so
            // the first paint of the empty view is not part of the time.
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
        // A new listing every round, so readBlock allocates its block again just as
        // timeRealListingFloor does.
        floors::GetdentsRadixListing real;
        timed([&] { real.readBlock(path); });
        timed([&] { real.matchSuffix(); });
        timed([&] { real.radixSort(); });
        size_t count = 0;
        timed([&] { count = real.count(); });
        // This check sits outside timed and so costs nothing on the clock.
        if (count == 0)
            qFatal("the real floor found no ROMs in %s", qPrintable(path));
    }
    std::vector<double> m;
    for (const auto &t : times)
        m.push_back(median(t));
    // The label and the first eight medians fill %1 to %9, and the ninth median goes into a second
    // string.
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |")
               .arg(label, number(m[0]), number(m[1]), number(m[2]), number(m[3]), number(m[4]), number(m[5]),
                    number(m[6]), number(m[7]))
        + QStringLiteral(" %1 |\n").arg(number(m[8]));
}

} // namespace

QList<Row> choosingRows(Running &run)
{
    QList<Row> rows;
    // The 100,000-file rows take Rounds (9) rounds, with a goal of 1.3 times the real floor and a
    // limit of 2.5.
    rows.append(choosingRow(run, run.data.big(), QStringLiteral("choosing a directory of 100,000 files (\"romNNNNN\")") + UntilPlaced,
                            Rounds, QStringLiteral("1.3"), QStringLiteral("2.5")));
    rows.append(choosingRow(run, run.data.bigTitles(),
                            QStringLiteral("choosing a directory of 100,000 files (titles sharing long beginnings, mixed case)")
                                + UntilPlaced,
                            Rounds, QStringLiteral("1.3"), QStringLiteral("2.5")));
    // huge is empty without the million-file directories. These rows take only 3 rounds and have a
    // tighter limit of 1.6.
    if (!run.data.huge.isEmpty()) {
        rows.append(choosingRow(run, run.data.huge,
                                QStringLiteral("choosing a directory of 1,000,000 files (\"romNNNNNN\")") + UntilPlaced, 3,
                                QStringLiteral("1.3"), QStringLiteral("1.6")));
        rows.append(choosingRow(run, run.data.hugeTitles,
                                QStringLiteral("choosing a directory of 1,000,000 files (titles sharing long beginnings, mixed case)")
                                    + UntilPlaced,
                                3, QStringLiteral("1.3"), QStringLiteral("1.6")));
    }
    return rows;
}

// A fresh listing each call, so the allocation of its block is timed along with the reading,
// matching and sorting.
double timeRealListingFloor(const QString &path, size_t expected)
{
    floors::GetdentsRadixListing listing;
    const Clock::time_point start = Clock::now();
    const size_t count = listing.list(path);
    const double ms = msSince(start);
    if (count != expected)
        qFatal("the real floor lists %zu names of %s, the launcher %zu", count, qPrintable(path), expected);
    return ms;
}

QString piecesSection(const Data &data, QSize viewSize)
{
    // The empty string adds nothing to the results that main joins together.
    if (data.huge.isEmpty())
        return QString();
    const QString header = QStringLiteral("| directory of 1,000,000 files | read into one block | match and list | "
                                          "sort of the matching | view, batched | view, one pass | "
                                          "getdents64 into one block | "
                                          "byte match | radix sort | count |\n"
                                          "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    return QStringLiteral("\nWhere the choice of a directory of 1,000,000 files goes (medians, ms):\n\n") + header
        + pieces(QStringLiteral("\"romNNNNNN\""), data.huge, viewSize)
        + pieces(QStringLiteral("titles"), data.hugeTitles, viewSize);
}

} // namespace bench
