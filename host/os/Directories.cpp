/*
 * Checks and reads directories over each system's primitives, refusing first any path that holds a
 * NUL, which the system layer is never given.
 */
#include "Directories.h"

#include "Directories_p.h"
#include "ErrorNumbers.h"
#include "Names.h"

namespace host {

Result<> checkDirectory(const QString &path)
{
    if (const auto refused = refuseNul(path, err::PathNotFound))
        return *refused;
    return sys::checkDirectory(path);
}

Result<DirectoryEntries> readDirectory(const QString &path, StorageProgress *progress)
{
    if (const auto refused = refuseNul(path, err::PathNotFound))
        return *refused;
    // The stream closes itself on every return below: the end, a failure or a cancellation.
    Result<sys::OpenDirectory> directory = sys::openDirectory(path);
    if (!directory)
        return directory.failure();
    DirectoryEntries entries;
    sys::DirectoryEntry entry;
    for (;;) {
        // Checked before each entry, so a read that is given up ends between entries and drops
        // what it had gathered.
        if (progress && progress->givenUp())
            return Failure{err::DeviceUnavailable, QStringLiteral("the read was cancelled")};
        const Result<bool> more = sys::nextEntry(**directory, &entry);
        if (!more)
            return more.failure();
        if (!*more)
            return entries;
        if (entry.hidden)
            continue;
        // Only directory names are turned from bytes into strings here; file names in bytes stay
        // bytes in the block.
        if (entry.directory)
            entries.directories.append(entry.units.isNull() ? nameFromBytes(entry.bytes) : entry.units.toString());
        else if (entry.units.isNull())
            entries.files.appendBytes(entry.bytes);
        else
            entries.files.append(entry.units);
        if (progress)
            progress->names.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace host
