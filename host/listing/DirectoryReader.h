#pragma once

#include "NameList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the directory and file lists show of a directory, in four steps:
//   read   ReadingThread.h: the directory's names in one pass on a thread of its own, the files'
//          names in one NameBlock, the subdirectories sorted
//   match  NamePattern.h: the files that the list's pattern takes, in the order read
//   order  NameOrder.h: those files sorted by name, as places in the block
//   model  NameList.h: the block and the places, which the file list's model shows
// One reader serves the directory list and the file list of a window, so that the two share
// one read of a directory: choosing a directory, and setting Path and then Pattern, read it
// once instead of once for each list.

namespace host {

class PendingRead;
class StorageWaits;

class DirectoryReader : public QObject {
    Q_OBJECT

public:
    // Its reads wait for storage through `waits`.
    DirectoryReader(StorageWaits &waits, QObject *parent);
    ~DirectoryReader() override;

    // What the lists show: names only, hidden ones left out, sorted by name (see sortByName).
    // Each raises a run-time error naming the directory when it cannot be read.
    QStringList subdirectories(const QString &path);
    NameList files(const QString &path, const QString &pattern);

    // Starts reading `path` now, for the event's first ask for it to take up, so that the disk
    // works while the window is being built. The event's only read of `path` all the same; at
    // the event's end a read nobody asked for is given up.
    void readAhead(const QString &path);

    // How many times a directory has been read, for tests and the benchmark.
    int reads() const { return m_reads; }

private:
    struct Read {
        QString path;
        std::shared_ptr<const NameBlock> files; // in the order read
        QStringList directories = {};           // sorted by name
        int errorNumber = 0;
        QString error = {}; // why it failed; empty when it did not
        // Every file in order, once every name has been asked for.
        std::optional<QList<quint32>> sorted = {};
        // The files last asked for, sorted, so that setting Path and then the same Pattern
        // sorts them once.
        std::optional<QString> shownPattern = {};
        NameList shown = {};
    };
    Read &contents(const QString &path);

    void forgetAtEventEnd();

    StorageWaits &m_waits;
    std::optional<Read> m_last;
    std::unique_ptr<PendingRead> m_ahead;
    bool m_forgetQueued = false;
    int m_reads = 0;
};

} // namespace host
