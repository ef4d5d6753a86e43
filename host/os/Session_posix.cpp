#include "Session.h"

// The session's end on a POSIX system arrives as a signal, which a handler turns into a byte
// on a pipe that the event loop reads.

#include "Posix_p.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <unistd.h>

namespace host {

void useOneHeap()
{
#ifdef M_ARENA_MAX // glibc's; another C library has its own ways
    mallopt(M_ARENA_MAX, 1);
#endif
}

namespace {

// The signal handler's only way to the event loop, and what it knows: process-wide, as the
// handler is.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
int endSignalPipe[2] = {-1, -1};

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Signals that come together are one request: a session manager, a terminal's ^C and a shell
// may each send one. A signal that comes once the launcher had this long to end finds it held
// by storage that does not answer, and is not asked twice.
constexpr long long PatienceMs = 1000;
std::atomic<long long> firstSignalAtMs{0};
std::atomic<bool> endAtOnce{false};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(std::atomic<long long>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr char HeldSaid[] = "palvane: ended by a signal while storage held it, the display gone\n";

[[noreturn]] void endNow(const char *said, size_t length)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, length);
    ::_exit(1);
}

long long nowMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000 + 1; // never 0, which is "none yet"
}

void noteEndSignal(int)
{
    // Only what a signal handler may do: one byte into the pipe, which the event loop reads,
    // or the end where nothing reads it.
    const int error = errno;
    if (endAtOnce.load())
        endNow(HeldSaid, sizeof HeldSaid - 1);
    const long long now = nowMs();
    long long first = 0;
    if (firstSignalAtMs.compare_exchange_strong(first, now)) {
        [[maybe_unused]] const ssize_t written = ::write(endSignalPipe[1], "x", 1);
    } else if (now - first >= PatienceMs) {
        // A replaced settings file is whole, old or new, whenever the process ends.
        static const char said[] = "palvane: ended by a later signal while it was still ending\n";
        endNow(said, sizeof said - 1);
    }
    errno = error;
}

} // namespace

void noteEndSignals()
{
    if (endSignalPipe[0] >= 0 || !posix::closeOnExecPipe(endSignalPipe))
        return;
    // A full pipe already holds the news; the handler must never wait on it.
    ::fcntl(endSignalPipe[1], F_SETFL, ::fcntl(endSignalPipe[1], F_GETFL) | O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = noteEndSignal;
    action.sa_flags = SA_RESTART; // a save under way goes on through the signal
    sigemptyset(&action.sa_mask);
    for (const int signal : EndSignals)
        ::sigaction(signal, &action, nullptr);
    // A line written to a pipe whose reader has gone (Qt's word on the display's end, a
    // warning) fails instead of ending the process before it saves. The emulator is started
    // with the signal as it should be (Programs_posix.cpp).
    ::signal(SIGPIPE, SIG_IGN);
}

void endSignalsEndAtOnce()
{
    endAtOnce.store(true);
    if (endSignalCame())
        endNow(HeldSaid, sizeof HeldSaid - 1);
}

bool endSignalCame()
{
    return firstSignalAtMs.load() != 0;
}

void onEndSignals(QObject *context, const std::function<void()> &ended)
{
    noteEndSignals();
    if (endSignalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(endSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, ended] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(endSignalPipe[0], &byte, 1);
        // The first one ends the run; the rest find nothing left to do.
        notifier->setEnabled(false);
        ended();
    });
    // With no one left to read the pipe, the signals end the process again.
    QObject::connect(context, &QObject::destroyed, [] {
        for (const int signal : EndSignals)
            ::signal(signal, SIG_DFL);
    });
}

} // namespace host
