#pragma once

#include <host/os/Platform.h>

#include <QString>

#include <memory>

namespace host {

// Reads a directory on a thread of its own while the calling thread waits for it, so that
// storage that stalls never freezes the windows: its subdirectories sorted by name, its files
// in the order the directory gave them, as the reader sorts only those that match. The windows
// keep painting; after about half a second a busy cursor and a window counting the names read so
// far say that the launcher is working, and its Cancel button, Escape or its close box give
// the read up. Nothing else the user does runs meanwhile, so the event that asked for the
// read goes on only once it has its answer.
//
// A read given up fails like one the system refused, with the reason "the read was
// cancelled". Its thread may be held by the system for as long as the system likes; it is
// left to end on its own, and nothing ever waits for it.
Result<DirectoryEntries> readInBackground(const QString &path);

struct ReadJob;

// A read started on its thread now and waited for later, so that the disk works while the
// window is being built; that thread also puts every file in order, as the first ask of a
// start-up ("*.*") wants. Dropped without being waited for, it is given up.
class PendingRead {
public:
    explicit PendingRead(const QString &path);
    ~PendingRead();
    PendingRead(const PendingRead &) = delete;
    PendingRead &operator=(const PendingRead &) = delete;

    const QString &path() const;
    // Waits for the read as readInBackground does, the half second counted from now; a read
    // that succeeds gives, in `sorted`, the places of its files in order (see sortByName).
    Result<DirectoryEntries> wait(QList<quint32> *sorted);

private:
    std::shared_ptr<ReadJob> m_job; // none where no thread could be had
    QString m_path;
};

// The same read on the calling thread, for what is measured against the one above.
Result<DirectoryEntries> readDirectly(const QString &path, ReadProgress *progress = nullptr);

} // namespace host
