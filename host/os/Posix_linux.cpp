#include "Posix_p.h"

// What POSIX leaves open, as Linux does it: the types of the file systems the kernel makes up,
// and pipe2.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace host {

namespace {

bool madeUpByTheKernel(const struct statfs &fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570: // configfs
        return true;
    default:
        return false;
    }
}

} // namespace

namespace posix {

bool examineFileSystem(const char *path, bool *madeUp)
{
    struct statfs fs;
    if (::statfs(path, &fs) != 0)
        return false;
    *madeUp = madeUpByTheKernel(fs);
    return true;
}

bool closeOnExecPipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

} // namespace posix

} // namespace host
