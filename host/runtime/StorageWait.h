#pragma once

// Every touch of the disk that the window's thread makes waits here: the call runs on a thread
// of the run's StoragePool while the window's thread waits for it, so that storage that stalls
// (a share whose server died, a card that flushes slowly) never freezes the windows. The waiting
// thread goes on only once it has its answer, so the statement that made the call still ends as
// it would have.
//
// A wait has three parts, each in a file of its own: the pool the call runs on
// (StoragePool.h), the completion that wakes the waiting thread when the call ends
// (CallCompletion.h), and the window that says what is waited for and takes the user's Cancel
// (WaitWindow.h), whose give-up rule is the call's StorageProgress.
//
// A call that ends within 50 ms is answered without the event loop being entered at all, as
// almost every call to a local disk is. Past that the windows keep painting and nothing the
// user does runs; after half a second the wait's window shows. A call given up is left to end
// on its own thread, whenever the system lets it; nothing ever waits for it again.

#include "CallCompletion.h"
#include "StoragePool.h"
#include "WaitWindow.h"

#include <host/os/StorageProgress.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace host {

// Raised out of a wait in which the program ended (the session's end handled while it waited),
// so that nothing more of the event that waited runs; Program::runEvent takes it.
struct ProgramEnded {};

// The waits of one run of the program: the threads its calls run on, the title of the wait's
// window, and whether the run has ended or lost its display.
class StorageWaits {
public:
    StorageWaits() = default;
    StorageWaits(const StorageWaits &) = delete;
    StorageWaits &operator=(const StorageWaits &) = delete;

    StoragePool &pool() { return m_pool; }

    // The title of the wait's window: the program's own (see Program::setTitle).
    void setTitle(const QString &title) { m_title = title; }

    // For the display's end: from now on a wait shows no window and paints nothing, as there is
    // no display to show it on; it only waits, and one that storage holds lets the first signal
    // of the session's end end the process (host::endSignalsEndAtOnce).
    void withoutWindows() { m_windowsGone = true; }

    // For the program's end: every wait in progress raises ProgramEnded as soon as it looks
    // again, except a save's, which is taken once the save is done.
    void endAll() { m_ended = true; }

    // Whether a wait runs with no window of its own shown yet: the window system holds the
    // user's input back meanwhile, and input that reaches the windows by another way (a game
    // controller) waits as well.
    bool inputHeldBack() const { return m_heldBack > 0; }

    // Waits for `completion`, showing `terms` when it lasts: true once the call has ended,
    // false when the user gave it up (`progress` then says so to the call). Raises
    // ProgramEnded (see above).
    bool wait(CallCompletion &completion, StorageProgress &progress, const WaitTerms &terms);

    // Raises the run-time error of a call for which no thread could be had: it was not made.
    [[noreturn]] static void noThread(const WaitTerms &terms);

private:
    StoragePool m_pool;
    QString m_title;
    bool m_windowsGone = false;
    bool m_ended = false;
    int m_heldBack = 0; // waits, one inside another's window, whose window is not shown
};

// A call to storage started on a thread of the pool now and waited for later, so that the disk
// works while the window's thread does something else. Dropped without being waited for, it is
// given up.
template <typename T>
class StorageCall {
public:
    using Work = std::function<T(StorageProgress &progress)>;

    StorageCall(StorageWaits &waits, Work work) : m_waits(waits), m_state(std::make_shared<State>())
    {
        m_started = waits.pool().start(
            [state = m_state, work = std::move(work)] { state->value.emplace(work(state->progress)); },
            // Publishes the value to the waiting thread, once the call's thread can take its next.
            [state = m_state] { state->completion.finish(); });
    }
    ~StorageCall() { m_state->progress.giveUp(); } // nothing waits for it any more
    StorageCall(const StorageCall &) = delete;
    StorageCall &operator=(const StorageCall &) = delete;

    // The call's answer; none when the user gave it up. Raises ProgramEnded (see above), and a
    // run-time error when no thread could be had for the call, which then never ran.
    std::optional<T> wait(const WaitTerms &terms)
    {
        if (!m_started)
            StorageWaits::noThread(terms);
        if (!m_waits.wait(m_state->completion, m_state->progress, terms))
            return std::nullopt;
        return std::move(m_state->value);
    }

    // The call's answer where it has ended, without waiting for it: none while it runs, and
    // none once taken.
    std::optional<T> answerIfEnded()
    {
        if (!m_started || !m_state->completion.finished())
            return std::nullopt;
        std::optional<T> answer = std::move(m_state->value);
        m_state->value.reset();
        return answer;
    }

private:
    // Held by the call's thread as long as it runs, so that a call given up still has
    // somewhere to put its answer.
    struct State {
        StorageProgress progress;
        CallCompletion completion;
        std::optional<T> value; // written before completion.finish(), read after it
    };
    StorageWaits &m_waits;
    std::shared_ptr<State> m_state;
    bool m_started = false;
};

// Makes `work` on a thread of the run's pool and waits for it (see above).
template <typename T>
std::optional<T> waitForStorage(StorageWaits &waits, const WaitTerms &terms, typename StorageCall<T>::Work work)
{
    return StorageCall<T>(waits, std::move(work)).wait(terms);
}

} // namespace host
