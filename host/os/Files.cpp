/*
 * Front calls of Files.h: each refuses a path holding a NUL with err::PathFileAccess before the
 * system layer sees it.
 */
#include "Files.h"

#include "ErrorNumbers.h"
#include "Files_p.h"
#include "Names.h"

namespace host {

Result<ReadableFile> openRegularFile(const QString &path)
{
    if (const auto refused = refuseNul(path, err::PathFileAccess))
        return *refused;
    return sys::openRegularFile(path);
}

Result<> requireRegularOrNothing(const QString &path)
{
    if (const auto refused = refuseNul(path, err::PathFileAccess))
        return *refused;
    return sys::requireRegularOrNothing(path);
}

} // namespace host
