#pragma once

namespace host {

// While an object lives, the `nth` change that ReplaceableFile::replace makes to the disk
// (creating the new file, each write, copying the bytes past the changed ones, setting its
// permissions, each flush to the disk, the rename; in place, each write and the flush) fails
// with the system error `error`. Only the tests' programs have it (see host/os/DiskFaults.h).
class ScopedDiskFault {
public:
    ScopedDiskFault(int nth, int error);
    ~ScopedDiskFault();
    ScopedDiskFault(const ScopedDiskFault &) = delete;
    ScopedDiskFault &operator=(const ScopedDiskFault &) = delete;
};

} // namespace host
