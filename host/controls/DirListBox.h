#pragma once

#include "Event.h"

#include <QListView>

namespace host {

class DirectoryReader;
class DirectoryTreeModel;
class Program;

// The path from the root down, each ancestor an open folder, then the subdirectories of the
// current directory as closed folders. Setting Path shows that directory and raises Change
// when the path really changes; a double-click with the left button or Enter on an entry sets
// Path to it.
class DirListBox : public QListView {
    Q_OBJECT

public:
    // The list reads directories through `reader`, which the window's file list shares.
    DirListBox(Program &program, DirectoryReader &reader, QWidget *parent);

    QString Path() const { return m_path; }
    // Raises a run-time error, and changes nothing, when the directory cannot be read.
    void setPath(const QString &path);
    // The path that setting Path to `path` reads: made absolute and cleaned, in the system's
    // own separators. Raises a run-time error when a relative path has no current directory.
    static QString resolvedPath(const QString &path);

    int ListCount();
    QString List(int index); // the full path of an entry

    Event Change;

Q_SIGNALS:
    // Each time a directory is shown, whether or not the path changed.
    void shown(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void readFirstDirectory();
    void display(const QString &path, const QStringList &subdirectories);
    void choose(const QModelIndex &index);

    Program &m_program;
    DirectoryReader &m_reader;
    DirectoryTreeModel *m_model;
    QString m_path;
    // The directory the list was made in is read once something asks for its entries, so that
    // a start-up that moves the list elsewhere never waits on the folder it was started in.
    bool m_firstUnread = true;
};

} // namespace host
