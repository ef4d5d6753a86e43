#pragma once

#include <host/os/NameBlock.h>

#include <QString>
#include <QStringList>

// How the directory and file lists order a directory's names.

namespace host {

// The order of the lists: by the case-folded names, and names that fold alike by their own
// code units, so that the order never depends on the order the directory gave them in.
// A byte that is no UTF-8 (see nameFromBytes) folds to itself, the rest of its name as usual.
bool nameLess(QStringView a, QStringView b);
void sortByName(QStringList &names);
// Puts `rows`, places of names in `names`, in the order of those names.
void sortByName(const NameBlock &names, QList<quint32> &rows);
// The place of every name in `names`, in the order of the names.
QList<quint32> placesByName(const NameBlock &names);

} // namespace host
