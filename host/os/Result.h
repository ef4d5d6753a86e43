#pragma once

// How the system layer reports a failure: every call that can fail returns a Result, which
// holds either what the call produced or a Failure, the run-time error number a caller raises
// with the system's reason in words.

#include <QString>

#include <utility>
#include <variant>

namespace host {

struct Failure {
    int number = 0; // one of host::err
    QString reason; // the system's words, to follow "Cannot ...: "
};

template <typename T = std::monostate>
class [[nodiscard]] Result {
public:
    Result() = default;
    Result(T value) : m_outcome(std::move(value)) {}
    Result(Failure failure) : m_outcome(std::move(failure)) {}

    bool ok() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &operator*() { return std::get<0>(m_outcome); }
    const T &operator*() const { return std::get<0>(m_outcome); }
    T *operator->() { return &std::get<0>(m_outcome); }
    const T *operator->() const { return &std::get<0>(m_outcome); }

    const Failure &failure() const { return std::get<1>(m_outcome); }

private:
    std::variant<T, Failure> m_outcome;
};

} // namespace host
