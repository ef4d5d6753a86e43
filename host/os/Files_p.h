#pragma once

// What each system supplies to Files.cpp: the calls of Files.h, given a path without a NUL.

#include "Files.h"

namespace host::sys {

Result<ReadableFile> openRegularFile(const QString &path);
Result<> requireRegularOrNothing(const QString &path);

} // namespace host::sys
