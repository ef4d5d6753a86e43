#pragma once

namespace host {

// For tests: while an object lives, the `nth` change that ReplaceableFile::replace makes to the
// disk (creating the new file, each write, copying the bytes past the changed ones, setting its
// permissions, each flush to the disk, the rename; in place, each write and the flush) fails
// with the system error `error`.
class ScopedDiskFault {
public:
    ScopedDiskFault(int nth, int error);
    ~ScopedDiskFault();
    ScopedDiskFault(const ScopedDiskFault &) = delete;
    ScopedDiskFault &operator=(const ScopedDiskFault &) = delete;
    // Counts one change to the disk: the system error it is to fail with, 0 when it may go on.
    static int failureOfNextChange();
};

} // namespace host
