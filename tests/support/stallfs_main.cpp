// A file system for tests of slow and failing storage: it shows a backing directory as it is,
// and each call it gets can be made to stall or to fail. Every call is written to a log, so
// that a test can count the calls one action of the launcher makes.
//
//     palvane_stallfs BACKING CONTROL LOG MOUNTPOINT [FUSE options]
//
// CONTROL is a file read on every call. It holds one rule, "stall OP FROM" or "fail OP FROM":
// the FROM-th call of OP (an operation name as the log writes it, or "*" for any), counted
// from when the rule was written, and every later one, stalls until the rule changes, or
// fails with EIO. An empty or missing file lets every call through. "delay OP MS" makes every
// call of OP wait MS milliseconds and then go through, as a share whose server is far away.
// Files can be created, written, renamed and removed, as a save needs.
//
// A directory of the backing that holds a file ".generated" reading "COUNT LENGTH file" or
// "COUNT LENGTH directory" lists, in place of what it holds, COUNT names of LENGTH bytes of
// that kind, each one numbered: a folder of a million names that costs no disk and no time
// to make.

#define FUSE_USE_VERSION 35

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

std::string backing;
std::string controlPath;
int logFd = -1;
pid_t parent = 0;

std::mutex ruleMutex;
std::string currentRule;
long callsSinceRule = 0;

std::string readControl()
{
    std::string text;
    const int fd = ::open(controlPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

enum class Action { Pass, Stall, Fail, Delay };

// What the rule says of this call, counting it when the rule names its operation; a delay's
// milliseconds go to `delayMs`.
Action consult(const char *op, bool count, long *delayMs = nullptr)
{
    const std::string rule = readControl();
    std::lock_guard<std::mutex> lock(ruleMutex);
    if (rule != currentRule) {
        currentRule = rule;
        callsSinceRule = 0;
    }
    char mode[16] = "", name[32] = "";
    long from = 0;
    if (std::sscanf(rule.c_str(), "%15s %31s %ld", mode, name, &from) != 3)
        return Action::Pass;
    if (std::strcmp(name, "*") != 0 && std::strcmp(name, op) != 0)
        return Action::Pass;
    if (std::strcmp(mode, "delay") == 0) {
        if (delayMs)
            *delayMs = from;
        return Action::Delay;
    }
    if (count)
        ++callsSinceRule;
    if (callsSinceRule < from)
        return Action::Pass;
    if (std::strcmp(mode, "stall") == 0)
        return Action::Stall;
    return std::strcmp(mode, "fail") == 0 ? Action::Fail : Action::Pass;
}

// Logs the call, then stalls it while the rule holds; returns -EIO when the call is to fail.
int enter(const char *op, const char *path)
{
    const std::string line = std::string(op) + ' ' + path + '\n';
    (void)!::write(logFd, line.data(), line.size());
    long delayMs = 0;
    Action action = consult(op, true, &delayMs);
    if (action == Action::Delay) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return 0;
    }
    // Neither a test that died holding a stall nor an unmount leaves a call stalled for ever.
    fuse_session *session = fuse_get_session(fuse_get_context()->fuse);
    while (action == Action::Stall && ::getppid() == parent && !fuse_session_exited(session)) {
        ::usleep(20 * 1000);
        action = consult(op, false);
    }
    return action == Action::Fail ? -EIO : 0;
}

std::string real(const char *path)
{
    return backing + path;
}

int fsGetattr(const char *path, struct stat *st, fuse_file_info *)
{
    if (const int e = enter("getattr", path))
        return e;
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : -errno;
}

int fsReadlink(const char *path, char *buffer, size_t size)
{
    if (const int e = enter("readlink", path))
        return e;
    const ssize_t n = ::readlink(real(path).c_str(), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

int fsOpendir(const char *path, fuse_file_info *)
{
    if (const int e = enter("opendir", path))
        return e;
    DIR *dir = ::opendir(real(path).c_str());
    if (!dir)
        return -errno;
    ::closedir(dir);
    return 0;
}

struct Generated {
    long count = 0;
    long length = 0;
    bool directories = false;
};

std::optional<Generated> generatedAt(const char *path)
{
    const int fd = ::open((real(path) + "/.generated").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[64] = "";
    (void)!::read(fd, text, sizeof text - 1);
    ::close(fd);
    Generated generated;
    char kind[16] = "";
    if (std::sscanf(text, "%ld %ld %15s", &generated.count, &generated.length, kind) != 3
        || generated.length < 8 || generated.length > 255)
        return std::nullopt;
    generated.directories = std::strcmp(kind, "directory") == 0;
    return generated;
}

// A generated directory's entries from `offset` on, as many as the kernel takes: "." and "..",
// then the names, each one's number in its first eight bytes.
int fillGenerated(const Generated &generated, void *buffer, fuse_fill_dir_t fill, off_t offset)
{
    std::string name(size_t(generated.length), 'x');
    for (off_t index = offset; index < generated.count + 2; ++index) {
        if (index >= 2)
            name.replace(0, 8, std::to_string(10'000'000 + index - 2).substr(0, 8));
        struct stat st {};
        st.st_mode = index < 2 || generated.directories ? S_IFDIR : S_IFREG;
        const char *shown = index == 0 ? "." : index == 1 ? ".." : name.c_str();
        if (fill(buffer, shown, &st, index + 1, fuse_fill_dir_flags(0)))
            break;
    }
    return 0;
}

// Each entry's type is given with its name, as local file systems give it. Entries are handed
// out in as many calls as the kernel asks for, each from where the last ended, so that a read
// can stall or fail halfway and a directory can change between two of its calls.
int fsReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info *,
              fuse_readdir_flags)
{
    if (const int e = enter("readdir", path))
        return e;
    if (const std::optional<Generated> generated = generatedAt(path))
        return fillGenerated(*generated, buffer, fill, offset);
    DIR *dir = ::opendir(real(path).c_str());
    if (!dir)
        return -errno;
    off_t index = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (++index <= offset)
            continue;
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(entry->d_type) << 12;
        if (fill(buffer, entry->d_name, &st, index, fuse_fill_dir_flags(0)))
            break;
    }
    ::closedir(dir);
    return 0;
}

int fsReleasedir(const char *path, fuse_file_info *)
{
    enter("releasedir", path);
    return 0;
}

int fsOpen(const char *path, fuse_file_info *info)
{
    if (const int e = enter("open", path))
        return e;
    const int fd = ::open(real(path).c_str(), info->flags & ~O_CREAT);
    if (fd < 0)
        return -errno;
    info->fh = uint64_t(fd);
    return 0;
}

int fsRead(const char *path, char *buffer, size_t size, off_t offset, fuse_file_info *info)
{
    if (const int e = enter("read", path))
        return e;
    const ssize_t n = ::pread(int(info->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int fsRelease(const char *path, fuse_file_info *info)
{
    enter("release", path);
    ::close(int(info->fh));
    return 0;
}

int fsStatfs(const char *path, struct statvfs *st)
{
    if (const int e = enter("statfs", path))
        return e;
    return ::statvfs(backing.c_str(), st) == 0 ? 0 : -errno;
}

int fsAccess(const char *path, int mask)
{
    if (const int e = enter("access", path))
        return e;
    return ::access(real(path).c_str(), mask) == 0 ? 0 : -errno;
}

// What a save asks: a new file beside the old one, its bytes, its owner and mode, a flush, and
// the rename over the old one; and a leftover of an earlier save removed.
int fsCreate(const char *path, mode_t mode, fuse_file_info *info)
{
    if (const int e = enter("create", path))
        return e;
    const int fd = ::open(real(path).c_str(), info->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    info->fh = uint64_t(fd);
    return 0;
}

int fsWrite(const char *path, const char *buffer, size_t size, off_t offset, fuse_file_info *info)
{
    if (const int e = enter("write", path))
        return e;
    const ssize_t n = ::pwrite(int(info->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int fsFlush(const char *path, fuse_file_info *)
{
    return enter("flush", path);
}

int fsFsync(const char *path, int, fuse_file_info *info)
{
    if (const int e = enter("fsync", path))
        return e;
    return ::fsync(int(info->fh)) == 0 ? 0 : -errno;
}

int fsFsyncdir(const char *path, int, fuse_file_info *)
{
    return enter("fsyncdir", path);
}

int fsRename(const char *from, const char *to, unsigned int flags)
{
    if (const int e = enter("rename", from))
        return e;
    if (flags != 0)
        return -EINVAL;
    return ::rename(real(from).c_str(), real(to).c_str()) == 0 ? 0 : -errno;
}

int fsUnlink(const char *path)
{
    if (const int e = enter("unlink", path))
        return e;
    return ::unlink(real(path).c_str()) == 0 ? 0 : -errno;
}

int fsTruncate(const char *path, off_t size, fuse_file_info *info)
{
    if (const int e = enter("truncate", path))
        return e;
    const int result = info ? ::ftruncate(int(info->fh), size) : ::truncate(real(path).c_str(), size);
    return result == 0 ? 0 : -errno;
}

int fsChmod(const char *path, mode_t mode, fuse_file_info *)
{
    if (const int e = enter("chmod", path))
        return e;
    return ::chmod(real(path).c_str(), mode) == 0 ? 0 : -errno;
}

int fsChown(const char *path, uid_t owner, gid_t group, fuse_file_info *)
{
    if (const int e = enter("chown", path))
        return e;
    return ::lchown(real(path).c_str(), owner, group) == 0 ? 0 : -errno;
}

int fsUtimens(const char *path, const struct timespec times[2], fuse_file_info *)
{
    if (const int e = enter("utimens", path))
        return e;
    return ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

void *fsInit(fuse_conn_info *, fuse_config *config)
{
    // Nothing cached by the kernel: every call a program makes reaches this file system, as on
    // a network share that must ask its server.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s BACKING CONTROL LOG MOUNTPOINT [FUSE options]\n", argv[0]);
        return 2;
    }
    // The test that mounted it may die without unmounting it; then it unmounts itself.
    parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1;
    backing = argv[1];
    controlPath = argv[2];
    logFd = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        std::perror(argv[3]);
        return 2;
    }
    fuse_operations ops {};
    ops.getattr = fsGetattr;
    ops.readlink = fsReadlink;
    ops.opendir = fsOpendir;
    ops.readdir = fsReaddir;
    ops.releasedir = fsReleasedir;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.release = fsRelease;
    ops.statfs = fsStatfs;
    ops.access = fsAccess;
    ops.create = fsCreate;
    ops.write = fsWrite;
    ops.flush = fsFlush;
    ops.fsync = fsFsync;
    ops.fsyncdir = fsFsyncdir;
    ops.rename = fsRename;
    ops.unlink = fsUnlink;
    ops.truncate = fsTruncate;
    ops.chmod = fsChmod;
    ops.chown = fsChown;
    ops.utimens = fsUtimens;
    ops.init = fsInit;
    // In the foreground, so that the test that started it can end it.
    char *fuseArgs[16];
    int count = 0;
    fuseArgs[count++] = argv[0];
    fuseArgs[count++] = const_cast<char *>("-f");
    fuseArgs[count++] = argv[4];
    for (int i = 5; i < argc && count < 15; ++i)
        fuseArgs[count++] = argv[i];
    fuseArgs[count] = nullptr;
    return fuse_main(count, fuseArgs, &ops, nullptr);
}
