#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class QObject;

namespace host {

// How the thread that waits for a call to storage learns that it has ended: the call's thread
// finishes it, and that wakes the waiting thread wherever it sleeps, on the completion itself
// or in its event loop, with nothing looking at it in between.
class CallCompletion {
public:
    // The call's thread: the call has ended.
    void finish();
    bool finished() const;

    // Looks for the end for `spin`, then sleeps on it for the rest of `within`, without events:
    // true when the call ended meanwhile. Most calls end within a millisecond, and waking a
    // sleeping thread costs a virtual machine's processor about as long, so it looks first.
    bool finishesWithin(std::chrono::microseconds spin, std::chrono::milliseconds within);
    // Sleeps until the call ends, without events.
    void awaitFinish();

    // While an object lives, finishing wakes the event loop of the thread that `receiver` lives
    // in, through an event queued for `receiver`; a call that already ended wakes it at once.
    class WakeEvents {
    public:
        WakeEvents(CallCompletion &completion, QObject &receiver);
        ~WakeEvents();
        WakeEvents(const WakeEvents &) = delete;
        WakeEvents &operator=(const WakeEvents &) = delete;

    private:
        CallCompletion &m_completion;
    };

private:
    void wake(); // with m_mutex held

    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    QObject *m_receiver = nullptr; // set only while a WakeEvents lives, under m_mutex
};

} // namespace host
