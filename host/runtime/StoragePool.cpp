#include "StoragePool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <exception>
#include <thread>

namespace host {

struct StoragePool::Threads {
    std::mutex mutex;
    std::condition_variable ready;
    struct Call {
        std::function<void()> work;
        std::function<void()> then;
    };
    std::deque<Call> calls;
    int idle = 0;  // threads waiting, less those already promised to work queued for them
    int count = 0; // threads alive
    bool closed = false;
};

void StoragePool::serve(const std::shared_ptr<Threads> &threads)
{
    std::unique_lock<std::mutex> lock(threads->mutex);
    for (;;) {
        threads->ready.wait(lock, [&] { return threads->closed || !threads->calls.empty(); });
        if (threads->calls.empty()) { // closed, and nothing left to run
            --threads->count;
            return;
        }
        Threads::Call call = std::move(threads->calls.front());
        threads->calls.pop_front();
        lock.unlock();
        call.work();
        lock.lock();
        ++threads->idle;
        lock.unlock();
        if (call.then)
            call.then();
        call = {}; // what it held goes before the thread waits again
        lock.lock();
    }
}

StoragePool::StoragePool() : m_threads(std::make_shared<Threads>()) {}

StoragePool::~StoragePool()
{
    const std::lock_guard<std::mutex> lock(m_threads->mutex);
    m_threads->closed = true;
    m_threads->ready.notify_all();
}

bool StoragePool::start(std::function<void()> work, std::function<void()> then)
{
    const std::lock_guard<std::mutex> lock(m_threads->mutex);
    m_threads->calls.push_back({std::move(work), std::move(then)});
    if (m_threads->idle > 0) {
        --m_threads->idle; // spoken for, whichever thread takes it
        m_threads->ready.notify_one();
        return true;
    }
    try {
        std::thread([threads = m_threads] { serve(threads); }).detach();
    } catch (const std::exception &) { // no thread, or no memory for its start
        // Short of memory, a call given up may still hold the only thread for a while: the next
        // call takes its turn after it, and can be given up meanwhile as any other.
        if (m_threads->count > 0)
            return true;
        m_threads->calls.pop_back();
        return false;
    }
    ++m_threads->count;
    return true;
}

int StoragePool::threads() const
{
    const std::lock_guard<std::mutex> lock(m_threads->mutex);
    return m_threads->count;
}

} // namespace host
