/*
 * Reads a directory for the lists, either while the caller waits for storage or ahead on a call
 * started when a PendingRead is made. Subdirectories are sorted in the read itself. A read-ahead
 * also sorts the places of its files, so the event that takes it up gets them already ordered.
 * Running out of memory and a cancelled wait both come back as ordinary failures.
 */
#include "ReadingThread.h"

#include "NameOrder.h"

#include <host/os/ErrorNumbers.h>

#include <new>

namespace host {

namespace {

WaitTerms readingText(const QString &path)
{
    return {.doing = QStringLiteral("Reading"), .path = path, .countsNames = true};
}

Failure cancelled()
{
    return {err::DeviceUnavailable, QStringLiteral("the read was cancelled")};
}

// A directory of very many long names can take more memory than the process may have; the read
// then fails like any other, and the lists stay where they were.
Failure outOfMemory()
{
    return {err::DeviceUnavailable, QStringLiteral("there is not enough memory to hold its names")};
}

} // namespace

Result<DirectoryEntries> readDirectly(const QString &path, StorageProgress *progress)
{
    // A bad_alloc from reading or sorting becomes the memory failure, so the caller's lists stay
    // as they were.
    try {
        Result<DirectoryEntries> read = readDirectory(path, progress);
        if (read)
            sortByName(read->directories);
        return read;
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    }
}

Result<DirectoryEntries> readInBackground(StorageWaits &waits, const QString &path)
{
    std::optional<Result<DirectoryEntries>> read = waitForStorage<Result<DirectoryEntries>>(
        waits, readingText(path), [path](StorageProgress &progress) { return readDirectly(path, &progress); });
    // An empty result means the wait ended without one, and it is reported as a cancelled read.
    return read ? std::move(*read) : cancelled();
}

PendingRead::PendingRead(StorageWaits &waits, const QString &path)
    : m_path(path),
      m_call(waits, [path](StorageProgress &progress) {
          Sorted sorted{.read = readDirectly(path, &progress), .files = {}};
          try {
              // Only a successful read has files to sort; if that sort runs out of memory, the
              // whole read fails.
              if (sorted.read)
                  sorted.files = placesByName(sorted.read->files);
          } catch (const std::bad_alloc &) {
              sorted.read = outOfMemory();
          }
          return sorted;
      })
{
}

Result<DirectoryEntries> PendingRead::wait(QList<quint32> *sorted)
{
    std::optional<Sorted> done = m_call.wait(readingText(m_path));
    // When cancelled, `sorted` is left as the caller passed it.
    if (!done)
        return cancelled();
    *sorted = std::move(done->files);
    return std::move(done->read);
}

} // namespace host
