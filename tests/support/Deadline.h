#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace testing {

// While it lives, a watcher ends the test process with a failure once `seconds` have passed:
// a call that would block for ever fails its test instead of hanging the suite. The limit is
// generous; it only tells a hang from slowness.
class Deadline {
public:
    Deadline(int seconds, const char *what);
    ~Deadline();
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_watcher;
};

} // namespace testing
