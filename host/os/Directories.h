#pragma once

// A directory's names, read in one pass: Directories.cpp reads, over the next-entry primitive
// that each system supplies (Directories_p.h).

#include "NameBlock.h"
#include "Result.h"
#include "StorageProgress.h"

#include <QString>
#include <QStringList>

namespace host {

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
Result<DirectoryEntries> readDirectory(const QString &path, StorageProgress *progress = nullptr);

} // namespace host
