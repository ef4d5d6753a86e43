#pragma once

#include <host/os/Directories.h>
#include <host/runtime/StorageWait.h>

#include <QList>
#include <QString>

namespace host {

// A directory read on a thread of its own while the window's thread waits for it (see
// StorageWait.h): its subdirectories sorted by name, its files in the order the directory gave
// them, as the reader sorts only those that match. A read given up fails like one the system
// refused, with the reason "the read was cancelled"; one that runs out of memory fails too.
Result<DirectoryEntries> readInBackground(StorageWaits &waits, const QString &path);

// A read started on its thread now and waited for later, so that the disk works while the
// window is being built; that thread also puts every file in order, as the first ask of a
// start-up ("*.*") wants. Dropped without being waited for, it is given up.
class PendingRead {
public:
    PendingRead(StorageWaits &waits, const QString &path);

    const QString &path() const { return m_path; }
    // Waits for the read as readInBackground does, the half second counted from now; a read
    // that succeeds gives, in `sorted`, the places of its files in order (see sortByName).
    Result<DirectoryEntries> wait(QList<quint32> *sorted);

    struct Sorted {
        Result<DirectoryEntries> read;
        QList<quint32> files;
    };

private:
    QString m_path;
    StorageCall<Sorted> m_call;
};

// The same read on the calling thread, for what is measured against the one above.
Result<DirectoryEntries> readDirectly(const QString &path, StorageProgress *progress = nullptr);

} // namespace host
