#pragma once

#include <functional>
#include <memory>

namespace host {

// The threads that calls to storage run on, kept waiting between calls, so that a call costs a
// hand-over instead of a thread's start (on a busy machine a start costs more than the read of a
// small file). A call that storage holds keeps its thread for as long as storage holds it; the
// next call then gets another, so a share that stops answering never starves a healthy disk.
//
// The pool may go while a thread is still held: that thread finishes its call whenever storage
// lets it, and ends then.
class StoragePool {
public:
    StoragePool();
    ~StoragePool();
    StoragePool(const StoragePool &) = delete;
    StoragePool &operator=(const StoragePool &) = delete;

    // Runs `work` on a thread of the pool, then `then` once that thread is free for the next
    // call: a caller told by `then` that its call has ended finds the thread waiting for its next
    // one. Where no further thread can be had, the call waits for one of those the pool has;
    // false, with nothing run, where the pool has none.
    bool start(std::function<void()> work, std::function<void()> then = {});

    // Threads the pool has now, waiting or working, for tests.
    int threads() const;

private:
    struct Threads;
    static void serve(const std::shared_ptr<Threads> &threads);
    std::shared_ptr<Threads> m_threads; // shared with every thread, which may outlive the pool
};

} // namespace host
