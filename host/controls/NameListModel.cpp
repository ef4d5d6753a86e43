/*
 * Serves a NameList to list views: setNames replaces the whole list inside a model reset, and each
 * row's text is made only when asked for.
 */
#include "NameListModel.h"

namespace host {

void NameListModel::setNames(NameList names)
{
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant NameListModel::data(const QModelIndex &index, int role) const
{
    // Invalid or out-of-range rows and roles other than display and edit give an empty value.
    if (!index.isValid() || index.row() >= m_names.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_names.at(index.row()).toString();
}

} // namespace host
