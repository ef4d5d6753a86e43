#pragma once

#include <QByteArrayView>
#include <QList>
#include <QStringView>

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
        return QStringView(m_units.constData() + start, m_starts.at(index + 1) - start);
    }

    void append(QStringView name);
    // A name as the system gives it in bytes, decoded as nameFromBytes decodes it.
    void appendBytes(QByteArrayView bytes);

private:
    QList<char16_t> m_units;
    QList<qsizetype> m_starts = {0};
};

} // namespace host
