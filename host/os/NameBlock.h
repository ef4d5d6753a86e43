#pragma once

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <cstdlib>
#include <memory>

namespace host {

// The names a read of a directory gives, one after another in one block of UTF-16 units and
// found by where each starts: a directory of a million names costs a few allocations instead
// of a million strings, and names read one after another lie one after another in memory.
class NameBlock {
public:
    qsizetype size() const { return m_starts.size() - 1; }
    QStringView at(qsizetype index) const
    {
        const qsizetype start = m_starts.at(index);
        return QStringView(m_units.get() + start, m_starts.at(index + 1) - start);
    }

    void append(QStringView name);
    // A name as the system gives it in bytes, decoded as nameFromBytes decodes it.
    void appendBytes(QByteArrayView bytes);

private:
    // Room for `count` more units at the end, grown as a vector grows but without setting the
    // units first: each is written once, by the name it belongs to.
    char16_t *room(qsizetype count);

    struct Free {
        void operator()(char16_t *units) const { std::free(units); }
    };
    std::unique_ptr<char16_t[], Free> m_units;
    qsizetype m_capacity = 0;
    QList<qsizetype> m_starts = {0}; // the last is where the next name will start
};

} // namespace host
