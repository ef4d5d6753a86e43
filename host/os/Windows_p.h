#pragma once

// What the Windows files of host/os share.

#include <QString>

#include <windows.h>

namespace host::win {

inline const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// The form in which `path`, as the user sees it, is handed to the system, so that it opens what
// the path names and nothing else: "\\?\C:\..." or "\\?\UNC\server\share\...", absolute,
// with "/" read as "\" and ".", ".." and empty names resolved, every other name exactly as it
// is (a trailing dot or blank, "con"), and no limit of MAX_PATH. A path that already names a
// device or a pipe ("\\.\...", "\\?\...") is left as it is. What a program receives as an
// argument stays in the form the user sees.
QString systemPath(const QString &path);

// The system's words for the error `code`.
QString lastErrorText(DWORD code);
// The run-time error number (one of host::err) that `code` is reported as.
int errorNumberFor(DWORD code);

// Asking about a drive with no medium would otherwise make Windows put up its own "insert a
// disk" box; the failure is reported as "Drive Error!" instead.
class QuietDriveErrors {
public:
    QuietDriveErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &m_previous); }
    ~QuietDriveErrors() { SetThreadErrorMode(m_previous, nullptr); }
    QuietDriveErrors(const QuietDriveErrors &) = delete;
    QuietDriveErrors &operator=(const QuietDriveErrors &) = delete;

private:
    DWORD m_previous = 0;
};

// Why an open handle is no regular file; empty when it is one.
QString notRegular(HANDLE handle);

HANDLE handleOf(int descriptor);
// A descriptor over `handle`, which it then owns; -1 (and the handle closed) when none is left.
int descriptorOf(HANDLE handle, int flags);

// Reads up to `size` bytes at `offset`; how many, 0 at the end, -1 on failure.
qint64 readHandleAt(HANDLE handle, qint64 offset, char *data, qint64 size);

} // namespace host::win
