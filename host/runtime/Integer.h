#pragma once

#include <QtGlobal>

namespace host {

// The platform's 16-bit signed integer: converting a wider value into it, or adding to it,
// raises the overflow error instead of wrapping.
class Integer {
public:
    constexpr Integer() = default;
    explicit Integer(qint64 value);

    qint16 value() const { return m_value; }
    Integer operator+(qint64 addend) const;
    bool operator==(const Integer &other) const = default;

private:
    qint16 m_value = 0;
};

} // namespace host
