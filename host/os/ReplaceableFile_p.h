#pragma once

// The primitives that ReplaceableFile.cpp builds an all-or-nothing save from. Each system
// defines them, with the sys::HeldFile they work on (HeldFile_<system>_p.h), in
// ReplaceableFile_<system>.cpp and, for the new file, NewFile_<system>.cpp: they make one change
// each and report it, while the order of the steps, the retries, the naming of the new file and
// the messages stay in ReplaceableFile.cpp.

#include "ReplaceableFile.h"

#include <functional>

namespace host::sys {

HeldFile *newHeldFile();

// Opening.

struct OpenedFile {
    bool regular = false;
    QString readOnly; // why a file that is there can only be read; empty when it can be written
};

// Opens `path` for reading and writing, creating it empty when it is missing; a file that can be
// read but not written is opened for reading. Never waits on a pipe or a device.
Result<OpenedFile> openFile(HeldFile &held, const QString &path);
// Resolves the file's name (links followed) and opens the folder it is replaced in.
Result<> openFolder(HeldFile &held);

enum class Lock { Taken, HeldElsewhere, Unavailable };
// Takes the folder's writer lock, which the system drops when the process ends, however it ends.
Lock lockFolder(HeldFile &held);

// The file's name in its folder, and that name cut to `length` in the units the system counts
// a name's length in.
QString heldName(const HeldFile &held);
QString cutName(const QString &name, qsizetype length);
// Removes the file `name` from the folder where it is a regular file (not a link, not a
// directory).
void removeLeftover(const HeldFile &held, const QString &name);

// Lets go of a file this process will not replace, where the system needs that (see the
// Windows file); it is still read by name.
void letGo(HeldFile &held);

// Reading.

bool holdsFile(const HeldFile &held);
bool sameFile(const HeldFile &one, const HeldFile &other);
qint64 fileSize(const HeldFile &held);
// Up to `length` bytes at `offset`; how many, 0 at the end, -1 on failure.
qint64 readAt(const HeldFile &held, qint64 offset, char *data, qint64 length);

// Replacing. A failure here is err::DeviceIO, with the system's reason.

// Whether the file has been deleted since it was opened; fails when it cannot be examined.
Result<bool> isDeleted(const HeldFile &held);
// Whether the file can be written now, asked at each save: fails, with the reason, while it is
// marked read-only or another program holds it so that it cannot be written.
Result<> checkWritable(HeldFile &held);
// Whether a new copy renamed over the file would lose what makes it the user's: a second hard
// link, an owner or group this process cannot give a copy, a folder it cannot add the copy to.
Result<bool> mustWriteInPlace(const HeldFile &held);

// In place.

// Writes some of `data` over the file's bytes at `offset`; how much.
Result<qint64> writeInPlace(HeldFile &held, qint64 offset, const char *data, qint64 length);
Result<> flushInPlace(HeldFile &held);

// By a new copy.

// Creates the new file `name` in the folder, to be written; fails with err::FileAlreadyExists
// when that name is taken.
Result<> createNewFile(HeldFile &held, const QString &name);
// Writes some of `data` to the new file; how much.
Result<qint64> writeNewFile(HeldFile &held, const char *data, qint64 length);
// Copies the file's bytes from `from` to `to` to the same place in the new file, which is
// then `to` bytes long. Holes stay holes, and are not read: the cost is that of the data.
Result<> copyToNewFile(HeldFile &held, qint64 from, qint64 to);
// Gives the new file the owner, group and permissions of the file it replaces.
Result<> copyModeToNewFile(HeldFile &held);
Result<> flushNewFile(HeldFile &held);
// Removes the new file after a failure.
void discardNewFile(HeldFile &held);
// Renames the new file over the old one; from then on the new one is the held file. On failure
// the old one is held again where it is still there.
Result<> renameNewFileOver(HeldFile &held);
// Makes the rename survive a power cut.
Result<> flushRename(HeldFile &held);

} // namespace host::sys
