#pragma once

// What each system supplies to Directories.cpp: a directory opened for reading and its entries
// one after another, as the system gives them. Paths come without a NUL.

#include "Directories.h"

#include <QByteArrayView>
#include <QStringView>

#include <memory>

namespace host::sys {

struct DirectoryEntry {
    // The name: in bytes where the system names files in bytes, else in UTF-16.
    QByteArrayView bytes;
    QStringView units;
    bool hidden = false;    // left out of every list, as the system's file manager leaves it
    bool directory = false; // links followed; set only for an entry that is not hidden
};

struct DirectoryStream; // each system's own
struct CloseDirectoryStream {
    void operator()(DirectoryStream *stream) const;
};
using OpenDirectory = std::unique_ptr<DirectoryStream, CloseDirectoryStream>;

Result<> checkDirectory(const QString &path);
Result<OpenDirectory> openDirectory(const QString &path);
// The next entry, valid until the next call: true with `entry` set, false at the end.
Result<bool> nextEntry(DirectoryStream &stream, DirectoryEntry *entry);

} // namespace host::sys
