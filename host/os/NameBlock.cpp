/*
 * Packs names end to end in one growing buffer of UTF-16 units. room grows the buffer, and append
 * and appendBytes write each name at the end and then record where the next one starts.
 */
#include "NameBlock.h"

#include "Names.h"

#include <algorithm>
#include <new>

namespace host {

char16_t *NameBlock::room(qsizetype count)
{
    const qsizetype used = m_starts.last();
    if (m_capacity - used < count) {
        // Grows to the largest of double the capacity, the size needed and 1024 units.
        const qsizetype capacity = std::max({m_capacity * 2, used + count, qsizetype(1024)});
        void *units = std::realloc(m_units.get(), size_t(capacity) * sizeof(char16_t));
        if (!units)
            throw std::bad_alloc();
        (void)m_units.release();
        // realloc already moved or freed the old block, so the old pointer is released rather than
        // freed again.
        m_units.reset(static_cast<char16_t *>(units));
        m_capacity = capacity;
    }
    return m_units.get() + used;
}

void NameBlock::append(QStringView name)
{
    std::copy(name.utf16(), name.utf16() + name.size(), room(name.size()));
    m_starts.append(m_starts.last() + name.size());
}

void NameBlock::appendBytes(QByteArrayView bytes)
{
    // Nearly every name is ASCII, whose bytes are its units; anything else is decoded whole.
    char16_t *units = room(bytes.size());
    uchar outside = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes.data()[i]);
        outside |= byte;
        units[i] = byte;
    }
    // Nothing was recorded yet, so append asks room for the same spot and overwrites the raw bytes
    // with the decoded name.
    if (outside >= 0x80)
        append(nameFromBytes(bytes));
    else
        m_starts.append(m_starts.last() + bytes.size());
}

} // namespace host
