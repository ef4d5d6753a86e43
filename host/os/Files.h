#pragma once

// Regular files read in place, and the folder the process was started in.

#include "Result.h"

#include <QString>

namespace host {

// The process's current directory. Fails with err::PathNotFound and a whole sentence.
Result<QString> currentDirectory();

struct ReadableFile {
    int descriptor = -1;
    qint64 size = 0;
};

// Opens the file at `path` for reading, links followed, only when it is a regular file, and
// never waits on a pipe or a device; the size is what the file claims when it is opened. A file
// that the kernel makes up as it is read passes (see requireRegularOrNothing for one that
// would be written). Fails with err::FileNotFound when nothing is there, else with
// err::PathFileAccess.
Result<ReadableFile> openRegularFile(const QString &path);
// Reads up to `size` bytes at `offset` of an open file; returns how many, or -1.
qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size);
void closeFile(int descriptor);

// Fails with err::PathFileAccess, and what it is, when something that is no regular file is at
// `path` (links followed): a directory, a pipe, a device, a file the system makes up. Nothing
// there, or nothing that can be examined, is left to whoever opens it.
Result<> requireRegularOrNothing(const QString &path);

} // namespace host
