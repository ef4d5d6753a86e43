#include "Directories_p.h"

// Directories on a POSIX system: readdir, whose entries tell their type on most file systems.

#include "ErrorNumbers.h"
#include "Names.h"
#include "Posix_p.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace host::sys {

using posix::errorNumberFor;
using posix::systemReason;

struct DirectoryStream {
    DIR *dir;
};

void CloseDirectoryStream::operator()(DirectoryStream *stream) const
{
    ::closedir(stream->dir);
    delete stream;
}

namespace {

Failure failureOf(int error)
{
    return {errorNumberFor(error), systemReason(error)};
}

// Whether the entry `name` of the open directory `dirFd` is a directory. Only links and file
// systems without types cost a stat. A link is listed as what it points to; one that leads
// nowhere, or an entry that cannot be examined, is listed as a file, since a directory it
// cannot be.
bool isDirectoryEntry(int dirFd, const dirent &entry)
{
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat st;
    return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

Result<> checkDirectory(const QString &path)
{
    struct stat st;
    if (::stat(nameToBytes(path).constData(), &st) != 0)
        return failureOf(errno);
    if (!S_ISDIR(st.st_mode))
        return Failure{err::PathNotFound, systemReason(ENOTDIR)};
    return {};
}

Result<OpenDirectory> openDirectory(const QString &path)
{
    DIR *dir = ::opendir(nameToBytes(path).constData());
    if (!dir)
        return failureOf(errno);
    return OpenDirectory(new DirectoryStream{dir});
}

Result<bool> nextEntry(DirectoryStream &stream, DirectoryEntry *entry)
{
    // readdir leaves errno alone at the end of the directory and sets it on a failure.
    errno = 0;
    const dirent *found = ::readdir(stream.dir);
    if (!found) {
        if (errno != 0)
            return failureOf(errno);
        return false;
    }
    entry->bytes = QByteArrayView(found->d_name);
    entry->hidden = found->d_name[0] == '.';
    entry->directory = !entry->hidden && isDirectoryEntry(::dirfd(stream.dir), *found);
    return true;
}

} // namespace host::sys
