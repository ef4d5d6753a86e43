/*
 * Converts 64-bit values into the 16-bit integer, raising the overflow error for any value outside
 * its range instead of wrapping.
 */
#include "Integer.h"

#include "RuntimeError.h"

#include <limits>

namespace host {

Integer::Integer(qint64 value)
{
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw RuntimeError(err::Overflow,
                           QStringLiteral("Overflow: %1 does not fit a 16-bit integer").arg(value));
    m_value = static_cast<qint16>(value);
}

Integer Integer::operator+(qint64 addend) const
{
    // Summed in 64 bits, so 32767 + 1 makes 32768, which the constructor refuses rather than
    // wrapping to -32768.
    return Integer(qint64(m_value) + addend);
}

} // namespace host
