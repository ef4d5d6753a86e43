#pragma once

#include <host/os/NameBlock.h>

#include <QList>
#include <QStringList>

#include <memory>

namespace host {

// Names of one read of a directory in the order a list shows them: the read's block of names,
// shared, and where each shown name stands in it. Copies are cheap, and a string is made only
// for a name that is asked for.
class NameList {
public:
    NameList() = default;
    NameList(std::shared_ptr<const NameBlock> names, QList<quint32> rows)
        : m_names(std::move(names)), m_rows(std::move(rows))
    {
    }

    qsizetype size() const { return m_rows.size(); }
    QStringView at(qsizetype index) const { return m_names->at(m_rows.at(index)); }

    QStringList toStringList() const
    {
        QStringList names;
        names.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            names.append(at(i).toString());
        return names;
    }

private:
    std::shared_ptr<const NameBlock> m_names;
    QList<quint32> m_rows;
};

} // namespace host
