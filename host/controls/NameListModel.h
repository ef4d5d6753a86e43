#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace host {

// A plain list of names for a view with uniform item sizes: no item objects, so a directory
// of a hundred thousand files is one string list.
class NameListModel : public QAbstractListModel {
public:
    explicit NameListModel(QObject *parent) : QAbstractListModel(parent) {}

    void setNames(QStringList names)
    {
        beginResetModel();
        m_names = std::move(names);
        endResetModel();
    }
    const QStringList &names() const { return m_names; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_names.size())
            return QVariant();
        return m_names.at(index.row());
    }

private:
    QStringList m_names;
};

} // namespace host
