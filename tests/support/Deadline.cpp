/*
 * A watcher thread waits on a condition variable for the given seconds; the destructor sets the
 * flag under the lock and wakes it, so only an object still alive at the limit ends the process.
 */
#include "Deadline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace testing {

Deadline::Deadline(int seconds, const char *what)
{
    m_watcher = std::thread([this, seconds, what] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_finished.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
            std::fprintf(stderr, "FAIL!  : %s did not finish within %d s: it blocks\n", what, seconds);
            std::fflush(stderr);
            // _Exit runs no destructors or exit handlers, so a blocked thread cannot hold up the
            // end.
            std::_Exit(1);
        }
    });
}

Deadline::~Deadline()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_finished.notify_one();
    m_watcher.join();
}

} // namespace testing
