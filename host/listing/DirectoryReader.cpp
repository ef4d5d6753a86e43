#include "DirectoryReader.h"

#include "ReadingThread.h"
#include "NameOrder.h"
#include "NamePattern.h"

#include <host/os/Directories.h>
#include <host/runtime/RuntimeError.h>
#include <host/os/Names.h>

#include <QTimer>

namespace host {

DirectoryReader::DirectoryReader(StorageWaits &waits, QObject *parent) : QObject(parent), m_waits(waits) {}

DirectoryReader::~DirectoryReader() = default;

void DirectoryReader::readAhead(const QString &path)
{
    if (path.isEmpty() || (m_last && m_last->path == path))
        return;
    m_ahead = std::make_unique<PendingRead>(m_waits, path);
    forgetAtEventEnd();
}

void DirectoryReader::forgetAtEventEnd()
{
    if (m_forgetQueued)
        return;
    m_forgetQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_forgetQueued = false;
        m_last.reset();
        m_ahead.reset();
    });
}

// One event sees one state of a directory: the read is kept, whatever the directory's time
// stamps say, until the program next waits for the user. Were the file list to read again
// after the directory list, a read that failed or saw other names would leave the two lists
// showing different directories, and a name from one joined to the path of the other. A read
// that failed, or that the user gave up, is kept as well, so that the same event does not
// wait on that directory a second time.
DirectoryReader::Read &DirectoryReader::contents(const QString &path)
{
    if (m_last && m_last->path == path) {
        if (!m_last->error.isEmpty())
            throw RuntimeError(m_last->errorNumber, m_last->error);
        return *m_last;
    }
    m_last.reset(); // its names need not live on beside the new ones
    if (path.isEmpty())
        throw RuntimeError(err::PathNotFound, QStringLiteral("Path not found: no directory was given"));
    ++m_reads;
    QList<quint32> sorted;
    const bool takenUp = m_ahead && m_ahead->path() == path;
    Result<DirectoryEntries> read = [&] {
        if (!takenUp)
            return readInBackground(m_waits, path);
        const std::unique_ptr<PendingRead> ahead = std::move(m_ahead);
        return ahead->wait(&sorted);
    }();
    const bool ok = read.ok();
    if (ok)
        m_last = Read{.path = path,
                      .files = std::make_shared<const NameBlock>(std::move(read->files)),
                      .directories = std::move(read->directories),
                      .sorted = takenUp ? std::optional<QList<quint32>>(std::move(sorted)) : std::nullopt};
    else
        m_last = Read{.path = path,
                      .files = std::make_shared<const NameBlock>(),
                      .errorNumber = read.failure().number,
                      .error = QStringLiteral("Cannot read the directory \"%1\": %2").arg(isolated(path), read.failure().reason)};
    forgetAtEventEnd();
    if (!ok)
        throw RuntimeError(m_last->errorNumber, m_last->error);
    return *m_last;
}

QStringList DirectoryReader::subdirectories(const QString &path)
{
    return contents(path).directories;
}

// A pattern's names are matched in the order read, where each lies beside the next in memory,
// and only those that match are sorted: after a sort the match would visit them all over
// memory, and the sort would order names that are never shown. Once every name has been
// sorted, as "*.*" asks, a match keeps their order and needs no sort of its own.
NameList DirectoryReader::files(const QString &path, const QString &pattern)
{
    const NamePattern match(pattern);
    Read &read = contents(path);
    if (read.shownPattern == pattern)
        return read.shown;
    const NameBlock &names = *read.files;
    QList<quint32> rows;
    if (match.matchesAll()) {
        if (!read.sorted)
            read.sorted = placesByName(names);
        rows = *read.sorted;
    } else if (read.sorted) {
        rows.reserve(read.sorted->size());
        for (const quint32 row : std::as_const(*read.sorted))
            if (match.matches(names.at(row)))
                rows.append(row);
    } else {
        rows.reserve(names.size());
        for (qsizetype row = 0; row < names.size(); ++row)
            if (match.matches(names.at(row)))
                rows.append(quint32(row));
        sortByName(names, rows);
    }
    read.shownPattern = pattern;
    read.shown = NameList(read.files, std::move(rows));
    return read.shown;
}

} // namespace host
