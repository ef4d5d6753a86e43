#pragma once

// A directory's names, read in one pass: Directories.cpp reads, over the next-entry primitive
// that each system supplies (Directories_p.h).

#include "NameBlock.h"
#include "Result.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace host {

// What a read of a directory shares with a thread that waits for it: the count of names read
// so far, and a request to give up, which the read heeds before each further name.
struct ReadProgress {
    std::atomic<qint64> names{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> committed{false};

    // For a call that may be given up only until it changes something: the call commits just
    // before its first change, the waiting thread gives it up, and whichever comes first wins.
    bool commit()
    {
        committed.store(true);
        return !cancelled.load();
    }
    bool giveUp()
    {
        cancelled.store(true);
        return !committed.load();
    }
};

// Fails unless `path` names a directory that can be examined (links followed).
Result<> checkDirectory(const QString &path);

struct DirectoryEntries {
    NameBlock files; // in the order read
    QStringList directories;
};

// Reads the names of the files and subdirectories in `path` in one pass, hidden ones left out.
// It opens the directory once and reads it; an entry is examined on its own only where the
// directory does not tell its type, or where it is a link. `progress`, when given, is kept
// current and can end the read early, as a failure.
Result<DirectoryEntries> readDirectory(const QString &path, ReadProgress *progress = nullptr);

} // namespace host
