#pragma once

#include <functional>
#include <utility>

namespace host {

// One event of a control with at most one handler, as each event has one procedure.
// raise() runs the handler at once, inside the statement that caused the event, and lets its
// errors reach that statement; events the user causes go through Program::runEvent instead.
class Event {
public:
    void handle(std::function<void()> handler) { m_handler = std::move(handler); }
    void raise() const
    {
        if (m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
};

} // namespace host
