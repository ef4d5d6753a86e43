#pragma once

#include "Event.h"

#include <QListView>

namespace host {

class DirectoryTreeModel;

// The path from the root down, each ancestor an open folder, then the subdirectories of the
// current directory as closed folders. Setting Path shows that directory and raises Change
// when the path really changes; a double-click or Enter on an entry sets Path to it.
class DirListBox : public QListView {
public:
    explicit DirListBox(QWidget *parent);

    QString Path() const { return m_path; }
    // Raises a run-time error, and changes nothing, when the directory cannot be read.
    void setPath(const QString &path);

    int ListCount() const;
    QString List(int index) const; // the full path of an entry

    Event Change;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void display(const QString &path, const QStringList &subdirectories);
    void choose(const QModelIndex &index);

    DirectoryTreeModel *m_model;
    QString m_path;
};

} // namespace host
