#pragma once

#include <host/listing/NameList.h>

#include <QAbstractListModel>

namespace host {

// A list model over a NameList: a string is made only for the rows the view asks for, the
// painted ones, instead of one for each of a directory's million names.
class NameListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit NameListModel(QObject *parent) : QAbstractListModel(parent) {}

    void setNames(NameList names);
    const NameList &names() const { return m_names; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    NameList m_names;
};

} // namespace host
