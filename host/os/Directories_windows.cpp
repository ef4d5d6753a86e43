/*
 * Reads a Windows directory through a find handle whose first entry is kept back and handed out by
 * the first nextEntry call, with drive error dialogs kept quiet while the stream is open.
 * openDirectory first checks, through a handle opened only for attributes, that the path is a
 * directory. A file or a missing path therefore fails there rather than as an empty search.
 */
#include "Directories_p.h"

// Directories on Windows, read with FindFirstFileEx, which tells each entry's attributes.

#include "Windows_p.h"

#include <utility>
#include <windows.h>

namespace host::sys {

using win::errorNumberFor;
using win::lastErrorText;
using win::QuietDriveErrors;
using win::systemPath;
using win::wide;

struct DirectoryStream {
    QuietDriveErrors quiet; // for as long as the directory is read
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found = {};
    bool foundPending = false; // FindFirstFileEx's entry, not handed out yet
};

void CloseDirectoryStream::operator()(DirectoryStream *stream) const
{
    if (stream->search != INVALID_HANDLE_VALUE)
        FindClose(stream->search);
    delete stream;
}

namespace {

Failure readFailure(DWORD code)
{
    return {errorNumberFor(code), lastErrorText(code)};
}

// Also false when the information cannot be read, which checkDirectory then reports as no
// directory.
bool isDirectory(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION identity;
    return GetFileInformationByHandle(handle, &identity)
        && (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Backup semantics let a directory open at all, and sharing every mode keeps others from being
// shut out while it is held.
HANDLE openForAttributes(const QString &path)
{
    return CreateFileW(wide(systemPath(path)), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

Result<> checkDirectory(const QString &path)
{
    QuietDriveErrors quiet;
    const HANDLE directory = openForAttributes(path);
    if (directory == INVALID_HANDLE_VALUE)
        return readFailure(GetLastError());
    const bool directoryThere = isDirectory(directory);
    CloseHandle(directory);
    if (!directoryThere)
        return readFailure(ERROR_DIRECTORY);
    return {};
}

Result<OpenDirectory> openDirectory(const QString &path)
{
    if (Result<> there = checkDirectory(path); !there)
        return there.failure();
    OpenDirectory stream(new DirectoryStream);
    const QString folder = systemPath(path);
    // A folder that already ends in a backslash gets only *, and any other gets \*, so the search
    // lists the folder's contents.
    const QString pattern = (folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\'))
        + QLatin1Char('*');
    // FindExInfoBasic leaves out the short name, and the large fetch asks for bigger batches per
    // call.
    stream->search = FindFirstFileExW(wide(pattern), FindExInfoBasic, &stream->found,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // The root of an empty drive has not even "." and "..".
    if (stream->search == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND)
        return readFailure(GetLastError());
    // With no search handle, nextEntry reports the end at once.
    stream->foundPending = stream->search != INVALID_HANDLE_VALUE;
    return std::move(stream);
}

Result<bool> nextEntry(DirectoryStream &stream, DirectoryEntry *entry)
{
    if (!stream.foundPending) {
        if (stream.search == INVALID_HANDLE_VALUE)
            return false;
        if (!FindNextFileW(stream.search, &stream.found)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NO_MORE_FILES)
                return false;
            return readFailure(code);
        }
    }
    stream.foundPending = false;
    // A view into `found`, which FindNextFileW overwrites, so it is valid only until the next
    // call.
    const QStringView name(reinterpret_cast<const char16_t *>(stream.found.cFileName));
    const DWORD attributes = stream.found.dwFileAttributes;
    entry->units = name;
    // Hidden and system entries are left out, as Explorer leaves them out by default.
    entry->hidden = name == u"." || name == u".." || (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    entry->directory = !entry->hidden && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return true;
}

} // namespace host::sys
