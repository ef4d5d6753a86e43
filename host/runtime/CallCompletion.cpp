#include "CallCompletion.h"

#include <QObject>

#include <thread>

namespace host {

void CallCompletion::finish()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_finished.notify_all();
    wake();
}

bool CallCompletion::finished() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

void CallCompletion::wake()
{
    // The receiver cannot go while the mutex is held (~WakeEvents takes it), and an event
    // queued for it is dropped with it. The event itself does nothing: being there wakes the loop.
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, [] {}, Qt::QueuedConnection);
}

bool CallCompletion::finishesWithin(std::chrono::microseconds spin, std::chrono::milliseconds within)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < spin) {
        if (finished())
            return true;
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_finished.wait_until(lock, start + within, [this] { return m_done; });
}

void CallCompletion::awaitFinish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [this] { return m_done; });
}

CallCompletion::WakeEvents::WakeEvents(CallCompletion &completion, QObject &receiver) : m_completion(completion)
{
    const std::lock_guard<std::mutex> lock(completion.m_mutex);
    completion.m_receiver = &receiver;
    if (completion.m_done)
        completion.wake();
}

CallCompletion::WakeEvents::~WakeEvents()
{
    const std::lock_guard<std::mutex> lock(m_completion.m_mutex);
    m_completion.m_receiver = nullptr;
}

} // namespace host
