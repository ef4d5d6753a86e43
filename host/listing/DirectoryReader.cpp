#include "DirectoryReader.h"

#include "DirectoryListing.h"

#include <host/runtime/RuntimeError.h>

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace host {

namespace {

// Coarser than any clock a local or removable file system keeps its times with (FAT: 2 s). A
// directory changed more recently than this may change again within the same tick of that
// clock without its time stamps showing it, so two stamps of it prove nothing.
constexpr qint64 SettleNs = 3'000'000'000;

} // namespace

qint64 systemWallClock()
{
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

DirectoryReader::DirectoryReader(QObject *parent, WallClock clock)
    : QObject(parent), m_clock(std::move(clock))
{
}

bool DirectoryReader::settled(const DirectoryStamp &stamp) const
{
    return m_clock() - std::max(stamp.modifiedNs, stamp.changedNs) > SettleNs;
}

// The read is kept until the program next waits for the user, so that the event that caused
// it, however long it takes, reads a directory once; it is used again only while the
// directory's time stamps prove it unchanged.
const DirectoryReader::Read &DirectoryReader::contents(const QString &path)
{
    if (m_last && m_last->path == path && m_last->settled) {
        const Result<DirectoryStamp> now = stampDirectory(path);
        if (now && now->sameAs(m_last->stamp) && settled(*now))
            return *m_last;
    }
    m_last.reset(); // its names need not live on beside the new ones
    if (path.isEmpty())
        throw RuntimeError(err::PathNotFound, QStringLiteral("Path not found: no directory was given"));
    ++m_reads;
    Result<DirectoryEntries> read = readDirectory(path);
    if (!read)
        throw RuntimeError(read.failure().number,
                           QStringLiteral("Cannot read the directory \"%1\": %2").arg(path, read.failure().reason));
    DirectoryEntries &entries = *read;
    sortByName(entries.files);
    sortByName(entries.directories);
    const bool isSettled = settled(entries.stamp);
    m_last = Read{path, entries.stamp, isSettled, std::move(entries.files), std::move(entries.directories)};
    if (!m_forgetQueued) {
        m_forgetQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_forgetQueued = false;
            m_last.reset();
        });
    }
    return *m_last;
}

QStringList DirectoryReader::subdirectories(const QString &path)
{
    return contents(path).directories;
}

QStringList DirectoryReader::files(const QString &path, const QString &pattern)
{
    const NamePattern match(pattern);
    const Read &read = contents(path);
    if (match.matchesAll())
        return read.files; // shares the names with the read
    QStringList names;
    names.reserve(read.files.size());
    for (const QString &name : read.files)
        if (match.matches(name))
            names.append(name);
    return names;
}

} // namespace host
