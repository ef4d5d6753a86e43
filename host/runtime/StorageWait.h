#pragma once

// Every touch of the disk that the window's thread makes waits here: the call runs on a thread
// of its own while the window's thread waits for it, so that storage that stalls (a share whose
// server died, a card that flushes slowly) never freezes the windows. The waiting thread goes on
// only once it has its answer, so the statement that made the call still ends as it would have.
//
// A call that ends within 50 ms is answered without the event loop being entered at all, as
// almost every call to a local disk is. Past that the windows keep painting and nothing the
// user does runs; after half a second a busy cursor and a small window titled with the
// program's name say what is being read or written, with Cancel (Escape, its close box) where
// giving up is sound. A call given up is left to end on its own thread, whenever the system
// lets it; nothing ever waits for it again.

#include <host/os/Directories.h>

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace host {

// When the user may give a call up.
enum class GivingUp {
    Anytime, // a read; the session's end gives it up too
    // A save: only until it commits (ReadProgress::commit) to changing the file, which is whole
    // until then. The session's end is taken once it is done.
    BeforeItCommits,
    Never, // the session's end's own save
};

// What a wait says while it lasts: "Reading" or "Saving", and the path.
struct WaitText {
    QString doing;
    QString path;
    GivingUp givingUp = GivingUp::Anytime;
    bool countsNames = false; // the call keeps its ReadProgress' count of names current
};

// Raised out of a wait in which the program ended (the session's end handled while it waited),
// so that nothing more of the event that waited runs; Program::runEvent takes it.
struct ProgramEnded {};

namespace wait_detail {

struct Shared {
    ReadProgress progress; // what the call has done so far, and a request to give it up
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Runs `run` on a thread of its own; false where no thread can be had.
bool startThread(std::function<void()> run);
// Waits for `shared` to be done: true when it is, false when the user gave it up.
bool waitUntilDone(Shared &shared, const WaitText &text);
void markDone(Shared &shared);

} // namespace wait_detail

// A call to storage started on its thread now and waited for later, so that the disk works
// while the window's thread does something else. Dropped without being waited for, it is given
// up.
template <typename T>
class StorageCall {
public:
    using Work = std::function<T(ReadProgress &progress)>;

    explicit StorageCall(Work work) : m_state(std::make_shared<State>())
    {
        const std::shared_ptr<State> state = m_state;
        m_started = wait_detail::startThread([state, work] {
            T value = work(state->shared.progress);
            const std::lock_guard<std::mutex> lock(state->shared.mutex);
            state->value.emplace(std::move(value));
            wait_detail::markDone(state->shared);
        });
        if (!m_started) // no thread to be had: the call is made here, as before there were threads
            m_state->value.emplace(work(m_state->shared.progress));
    }
    ~StorageCall()
    {
        m_state->shared.progress.cancelled = true; // nothing waits for it any more
    }
    StorageCall(const StorageCall &) = delete;
    StorageCall &operator=(const StorageCall &) = delete;

    // The call's answer; none when the user gave it up. Raises ProgramEnded (see above).
    std::optional<T> wait(const WaitText &text)
    {
        if (m_started && !wait_detail::waitUntilDone(m_state->shared, text)) {
            m_state->shared.progress.cancelled = true;
            return std::nullopt;
        }
        const std::lock_guard<std::mutex> lock(m_state->shared.mutex);
        return std::move(m_state->value);
    }

private:
    // Held by the call's thread as long as it runs, so that a call given up still has
    // somewhere to put its answer.
    struct State {
        wait_detail::Shared shared;
        std::optional<T> value;
    };
    std::shared_ptr<State> m_state;
    bool m_started = false;
};

// Makes `work` on a thread of its own and waits for it (see above).
template <typename T>
std::optional<T> waitForStorage(const WaitText &text, typename StorageCall<T>::Work work)
{
    return StorageCall<T>(std::move(work)).wait(text);
}

// The title of the waits' window: the program's own (see Program::setTitle).
void setWaitTitle(const QString &title);

// For the display's end: from now on a wait shows no window and paints nothing, as there is
// no display to show it on; it only waits.
void waitWithoutWindows();

// For the program's end: every wait in progress raises ProgramEnded as soon as it looks again.
void endEveryWait();

// Whether the window's thread waits for storage with no window of the wait's up yet: the
// window system holds the user's input back meanwhile, and input that reaches the windows by
// another way (a game controller) waits as well.
bool inputWaits();

} // namespace host
