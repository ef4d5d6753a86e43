#include "Platform.h"

// What any POSIX system does alike: names in bytes, the current directory, regular files,
// directories, starting a program, the signals that end a session. What only some systems can
// tell comes from the hooks of Posix_p.h, which Platform_linux.cpp supplies for Linux.

#include "ErrorNumbers.h"
#include "Posix_p.h"

#include <QSocketNotifier>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>
#include <vector>

namespace host {

namespace posix {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int errorNumberFor(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return err::PathNotFound;
    if (error == EACCES || error == EPERM)
        return err::PermissionDenied;
    return error == EIO ? err::DeviceIO : err::DeviceUnavailable;
}

} // namespace posix

using posix::errorNumberFor;
using posix::systemReason;

QString separator()
{
    return QStringLiteral("/");
}

Qt::CaseSensitivity namesCase()
{
    return Qt::CaseSensitive;
}

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + a byte from 0x80 to 0xFF

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0: no overlong forms,
// no surrogates, nothing past U+10FFFF.
qsizetype sequenceLength(const uchar *at, const uchar *end)
{
    const uchar lead = *at;
    qsizetype length = 0;
    uchar low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - at < length || at[1] < low || at[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if ((at[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

void appendUtf8(QByteArray &bytes, char32_t code)
{
    if (code < 0x80) {
        bytes += char(code);
    } else if (code < 0x800) {
        bytes += char(0xC0 | code >> 6);
        bytes += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += char(0xE0 | code >> 12);
        bytes += char(0x80 | (code >> 6 & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    } else {
        bytes += char(0xF0 | code >> 18);
        bytes += char(0x80 | (code >> 12 & 0x3F));
        bytes += char(0x80 | (code >> 6 & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    }
}

// Well-formed UTF-8, decoded whole: a byte order mark at the start is part of the name, not a
// mark to skip.
QString decodeUtf8(const uchar *from, const uchar *to)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(from, to - from));
}

} // namespace

QString nameFromBytes(QByteArrayView bytes)
{
    // Nearly every name is ASCII, which decodes several times faster as Latin-1, or else
    // UTF-8 throughout.
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *end = begin + bytes.size();
    if (std::all_of(begin, end, [](uchar b) { return b < 0x80; }))
        return QString::fromLatin1(bytes);
    QString name;
    name.reserve(bytes.size());
    const uchar *run = begin; // the start of the well-formed bytes not yet decoded
    for (const uchar *at = begin; at < end;) {
        const qsizetype length = *at < 0x80 ? 1 : sequenceLength(at, end);
        if (length > 0) {
            at += length;
            continue;
        }
        name += decodeUtf8(run, at);
        name += QChar(char16_t(EscapeBase + *at));
        run = ++at;
    }
    name += decodeUtf8(run, end);
    return name;
}

QByteArray nameToBytes(const QString &name, bool *exact)
{
    const qsizetype size = name.size();
    const QChar *units = name.constData();
    if (std::none_of(units, units + size, [](QChar c) { return c.isSurrogate(); })) {
        if (exact)
            *exact = true;
        return name.toUtf8();
    }
    QByteArray bytes;
    bytes.reserve(size * 3);
    bool escaped = false;
    bool foreign = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, units[i + 1].unicode()));
            ++i;
        } else if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            bytes += char(unit - EscapeBase);
            escaped = true;
        } else {
            appendUtf8(bytes, unit);
            foreign = foreign || QChar::isSurrogate(unit);
        }
    }
    if (exact)
        *exact = !foreign && (!escaped || nameFromBytes(bytes) == name);
    return bytes;
}

QByteArray toRecordBytes(const QString &text, bool *ok)
{
    return nameToBytes(text, ok);
}

QString fromRecordBytes(const QByteArray &bytes)
{
    return nameFromBytes(bytes);
}

Result<QString> currentDirectory()
{
    const auto unusable = [](const QString &why) {
        return Failure{err::PathNotFound, QStringLiteral("The current directory cannot be used: %1").arg(why)};
    };
    // The C library finds even a path longer than the system takes, but no call would take it.
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    if (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        const int error = errno;
        if (error == ERANGE || error == ENAMETOOLONG)
            return unusable(QStringLiteral("its path is longer than the system can name (%1)")
                                .arg(systemReason(ENAMETOOLONG)));
        return unusable(systemReason(error));
    }
    return nameFromBytes(QByteArrayView(buffer.constData()));
}

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// Why an existing file is no regular file; empty when it is one. Files that the kernel makes up
// as they are read pass for regular files, but their size says 0 or anything at all, and
// writing one changes the system.
QString notRegular(const struct stat &st, bool madeUp)
{
    if (!S_ISREG(st.st_mode))
        return kindOf(st.st_mode);
    if (madeUp)
        return QStringLiteral("it is a file of the system, not a regular file");
    return QString();
}

// What `path`, or the open `descriptor`, is; false with errno set when it cannot be examined.
template <typename File>
bool examine(File file, struct stat *st, bool *madeUp)
{
    if constexpr (std::is_same_v<File, int>)
        return ::fstat(file, st) == 0 && posix::examineFileSystem(file, madeUp);
    else
        return ::stat(file, st) == 0 && posix::examineFileSystem(file, madeUp);
}

Failure openFailure(int error)
{
    return {error == ENOENT || error == ENOTDIR ? err::FileNotFound : err::PathFileAccess, systemReason(error)};
}

} // namespace

Result<> requireRegularOrNothing(const QString &path)
{
    if (holdsNul(path))
        return Failure{err::PathFileAccess, nulReason()};
    struct stat st;
    bool madeUp = false;
    if (!examine(nameToBytes(path).constData(), &st, &madeUp))
        return {};
    if (const QString why = notRegular(st, madeUp); !why.isEmpty())
        return Failure{err::PathFileAccess, why};
    return {};
}

Result<ReadableFile> openRegularFile(const QString &path)
{
    if (holdsNul(path))
        return Failure{err::PathFileAccess, nulReason()};
    const QByteArray bytes = nameToBytes(path);
    // Examined before it is opened, as opening some devices has effects of its own, and again
    // once open, in case it was replaced in between; O_NONBLOCK keeps a pipe put there
    // meanwhile from holding the open.
    struct stat st;
    bool madeUp = false;
    if (!examine(bytes.constData(), &st, &madeUp))
        return openFailure(errno);
    if (const QString why = notRegular(st, madeUp); !why.isEmpty())
        return Failure{err::PathFileAccess, why};
    const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return openFailure(errno);
    if (!examine(fd, &st, &madeUp)) {
        const int error = errno;
        ::close(fd);
        return openFailure(error);
    }
    if (const QString why = notRegular(st, madeUp); !why.isEmpty()) {
        ::close(fd);
        return Failure{err::PathFileAccess, why};
    }
    return ReadableFile{fd, qint64(st.st_size)};
}

qint64 readAt(int descriptor, qint64 offset, char *data, qint64 size)
{
    ssize_t got;
    while ((got = ::pread(descriptor, data, size_t(size), off_t(offset))) < 0 && errno == EINTR) {
    }
    return qint64(got);
}

void closeFile(int descriptor)
{
    ::close(descriptor);
}

QString volumeText(const Volume &volume)
{
    return volume.label.isEmpty() ? volume.root : QStringLiteral("%1 [%2]").arg(volume.root, volume.label);
}

Result<> checkDirectory(const QString &path)
{
    if (holdsNul(path))
        return Failure{err::PathNotFound, nulReason()};
    struct stat st;
    if (::stat(nameToBytes(path).constData(), &st) != 0)
        return Failure{errorNumberFor(errno), systemReason(errno)};
    if (!S_ISDIR(st.st_mode))
        return Failure{err::PathNotFound, systemReason(ENOTDIR)};
    return {};
}

namespace {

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

Result<DirectoryEntries> readDirectory(const QString &path, ReadProgress *progress)
{
    if (holdsNul(path))
        return Failure{err::PathNotFound, nulReason()};
    DIR *dir = ::opendir(nameToBytes(path).constData());
    if (!dir)
        return Failure{errorNumberFor(errno), systemReason(errno)};
    DirectoryEntries entries;
    const int dirFd = ::dirfd(dir);
    // readdir leaves errno alone at the end of the directory and sets it on a failure; the
    // stat of an entry may set it too, so it is cleared before every call.
    int readError = 0;
    for (;;) {
        if (progress && progress->cancelled.load(std::memory_order_relaxed)) {
            readError = ECANCELED;
            break;
        }
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            readError = errno;
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        if (isDirectoryEntry(dirFd, *entry))
            entries.directories.append(nameFromBytes(QByteArrayView(entry->d_name)));
        else
            entries.files.appendBytes(QByteArrayView(entry->d_name));
        if (progress)
            progress->names.fetch_add(1, std::memory_order_relaxed);
    }
    ::closedir(dir);
    if (readError != 0)
        return Failure{errorNumberFor(readError), systemReason(readError)};
    return entries;
}

namespace {

// The program's file in the first directory of PATH that holds an executable one.
Result<QByteArray> findOnPath(const QByteArray &program)
{
    QByteArray path = qgetenv("PATH");
    if (path.isNull()) {
        // What the system's own search uses when PATH is not set.
        const size_t length = ::confstr(_CS_PATH, nullptr, 0);
        path = QByteArray(qsizetype(length), '\0');
        ::confstr(_CS_PATH, path.data(), length);
        path.truncate(qsizetype(std::strlen(path.constData())));
    }
    bool present = false;
    for (const QByteArray &dir : path.split(':')) {
        if (dir.isEmpty())
            continue;
        const QByteArray candidate = dir + '/' + program;
        struct stat st;
        if (::stat(candidate.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::access(candidate.constData(), X_OK) == 0)
            return candidate;
        present = true;
    }
    return Failure{err::FileNotFound, present ? QStringLiteral("it is on PATH but cannot be executed")
                                              : QStringLiteral("it was not found on PATH")};
}

// The arguments as execv takes them, pointing into `bytes`. Made before any fork: between fork
// and exec only calls that are safe in a copy of a threaded process are made.
std::vector<char *> argumentVector(QList<QByteArray> &bytes)
{
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// In the first child: starts the program in a grandchild and ends, so that the program belongs
// to no one here and needs no waiting for. A failed exec, or a failed second fork, writes its
// errno to `report`, which a successful exec closes.
[[noreturn]] void startInGrandchild(char *const argv[], int report)
{
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        if (input >= 0 && input != STDIN_FILENO) {
            ::dup2(input, STDIN_FILENO);
            ::close(input);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv);
    }
    const int failure = errno; // of the exec, or of the second fork
    if (grandchild != 0 && grandchild != -1)
        ::_exit(0);
    [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// Waits for the first child to end and reads what the exec reported: 0 when it succeeded.
int execFailure(pid_t child, int report)
{
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t got;
    while ((got = ::read(report, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    return got == ssize_t(sizeof failure) ? failure : 0;
}

// Starts `argv` detached, reporting through the pipe `report`: 0, or the errno of what failed.
int spawnDetached(char *const argv[], const int report[2])
{
    const pid_t child = ::fork();
    if (child == 0)
        startInGrandchild(argv, report[1]);
    const int forkError = errno;
    ::close(report[1]);
    const int failure = child < 0 ? forkError : execFailure(child, report[0]);
    ::close(report[0]);
    return failure;
}

} // namespace

namespace {

int endSignalPipe[2] = {-1, -1};

void noteEndSignal(int)
{
    // Only what a signal handler may do: one byte into the pipe, which the event loop reads.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(endSignalPipe[1], "x", 1);
    errno = error;
}

} // namespace

void onEndSignals(QObject *context, const std::function<void()> &ended)
{
    if (endSignalPipe[0] >= 0 || !posix::closeOnExecPipe(endSignalPipe))
        return;
    // A full pipe already holds the news; the handler must never wait on it.
    ::fcntl(endSignalPipe[1], F_SETFL, ::fcntl(endSignalPipe[1], F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(endSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, ended] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(endSignalPipe[0], &byte, 1);
        // The first one ends the run; the rest find nothing left to do.
        notifier->setEnabled(false);
        ended();
    });
    struct sigaction action = {};
    action.sa_handler = noteEndSignal;
    action.sa_flags = SA_RESTART; // a save under way goes on through the signal
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
    // With no one left to read the pipe, the signals end the process again.
    QObject::connect(context, &QObject::destroyed, [] {
        for (const int signal : {SIGTERM, SIGHUP, SIGINT})
            ::signal(signal, SIG_DFL);
    });
}

Result<> startDetached(const QString &program, const QStringList &arguments, int /*windowStyle*/)
{
    if (holdsNul(program) || std::any_of(arguments.cbegin(), arguments.cend(), holdsNul))
        return Failure{err::FileNotFound, nulReason()};
    // Resolving here, not in the child, lets the message tell "missing" from "not runnable".
    const Result<QByteArray> executable = findOnPath(nameToBytes(program));
    if (!executable)
        return executable.failure();
    QList<QByteArray> argumentBytes{*executable};
    for (const QString &argument : arguments)
        argumentBytes.append(nameToBytes(argument));
    const std::vector<char *> argv = argumentVector(argumentBytes);
    int report[2];
    if (!posix::closeOnExecPipe(report))
        return Failure{err::FileNotFound, systemReason(errno)};
    if (const int failure = spawnDetached(argv.data(), report))
        return Failure{err::FileNotFound, QStringLiteral("it cannot be executed: %1").arg(systemReason(failure))};
    return {};
}

} // namespace host
