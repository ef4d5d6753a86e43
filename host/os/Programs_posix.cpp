#include "Programs.h"

// Starting a program on a POSIX system: found on PATH here, so that a failure can say why, then
// forked twice, so that it belongs to no one here, with its exec's failure reported through a
// pipe.

#include "ErrorNumbers.h"
#include "Names.h"
#include "Posix_p.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace host {

using posix::systemReason;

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

// A window's style is for the program to choose here.
Result<> sys::startDetached(const QString &program, const QStringList &arguments, WindowStyle)
{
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
