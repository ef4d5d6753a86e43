#include "NameBlock.h"

#include "Platform.h"

#include <algorithm>

namespace host {

void NameBlock::append(QStringView name)
{
    const qsizetype start = m_units.size();
    m_units.resize(start + name.size());
    std::copy(name.utf16(), name.utf16() + name.size(), m_units.data() + start);
    m_starts.append(m_units.size());
}

void NameBlock::appendBytes(QByteArrayView bytes)
{
    // Nearly every name is ASCII, whose bytes are its units; anything else is decoded whole.
    const qsizetype start = m_units.size();
    m_units.resize(start + bytes.size());
    char16_t *units = m_units.data() + start;
    uchar outside = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes.data()[i]);
        outside |= byte;
        units[i] = byte;
    }
    if (outside >= 0x80) {
        m_units.resize(start);
        append(nameFromBytes(bytes));
        return;
    }
    m_starts.append(m_units.size());
}

} // namespace host
