#pragma once

// What the POSIX files of host/os share, and what each POSIX system supplies in a file of its
// own (Posix_linux.cpp): what the common interface of POSIX does not tell.

#include <QString>

namespace host::posix {

// The system's words for `error` (an errno value).
QString systemReason(int error);
// The run-time error number (one of host::err) that `error` is reported as.
int errorNumberFor(int error);

// Per system. Whether the file system of `path` is one that
// the kernel makes up as it is read (proc, sysfs and the like): its files pass for regular ones
// but hold nothing that was written to them. False, with errno set, when it cannot be examined.
bool examineFileSystem(const char *path, bool *madeUp);

// Per system. A pipe whose ends are closed on exec from the moment they exist, so that no
// program that another thread starts meanwhile inherits them. False, with errno set, on failure.
bool closeOnExecPipe(int ends[2]);

} // namespace host::posix
