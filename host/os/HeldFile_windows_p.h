#pragma once

// What the Windows files of the save share: the held file, how it is opened, and how a step of
// a save fails.

#include "ErrorNumbers.h"
#include "Result.h"
#include "Windows_p.h"

#include <QString>

#include <algorithm>
#include <windows.h>

namespace host::sys {

struct HeldFile {
    int fd = -1;     // the file while this process holds it; a reader lets go of it (see letGo)
    bool writable = false; // whether fd may write; not while another program kept it from that
    QString path;    // its whole path, links resolved
    QString folder;  // the folder it is replaced in, with its trailing separator
    HANDLE folderHandle = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION folderIdentity = {};
    HANDLE lock = nullptr; // the writer lock: a named object that this process made
    HANDLE created = INVALID_HANDLE_VALUE; // the new file while a save writes it
    QString newPath;
};

inline Failure saveFailure(DWORD code)
{
    return {err::DeviceIO, win::lastErrorText(code)};
}

inline Result<> doneOrSaveFailure(bool done)
{
    return done ? Result<>() : saveFailure(GetLastError());
}

inline HANDLE openForReplacing(const QString &path, DWORD access, DWORD disposition)
{
    // Shared for deleting, so that a save can put a new file in its place.
    return CreateFileW(win::wide(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline qsizetype nameStart(const QString &path)
{
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1;
}

} // namespace host::sys
