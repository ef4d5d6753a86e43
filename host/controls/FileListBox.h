#pragma once

#include "Event.h"

#include <host/os/Result.h>

#include <QListView>

namespace host {

class DirectoryReader;
class NameListModel;
class Program;

// The files of one directory that match a pattern, sorted by name, one selected at most.
// Setting Path or Pattern shows the directory as the window's reader has read it in this
// event; a Path or Pattern that cannot be read leaves the list empty under that Path and
// Pattern. Click is raised when the user clicks an entry, the chosen one included, and whenever
// anything else the user does (a drag, Space, a key) selects another entry: once the gesture
// ends, so a drag raises it once, on release. Only the left button chooses: a right or middle
// click neither moves the selection nor raises Click. A selection that no gesture of the list
// makes (a screen reader's, through the list's selection or a row's Toggle action) chooses as
// a click does, once the request that made it is answered; one made while another event runs
// is refused and put back, as a modal window refuses a click. Setting Path or Pattern raises
// nothing. The choice is single: once an entry is selected, nothing the user does leaves the
// list without one.
class FileListBox : public QListView {
    Q_OBJECT

public:
    // The list reads directories through `reader`, which the window's directory list shares.
    FileListBox(Program &program, DirectoryReader &reader, QWidget *parent);

    QString Path() const { return m_path; }
    void setPath(const QString &path);
    QString Pattern() const { return m_pattern; }
    void setPattern(const QString &pattern);

    // The bare name of the selected entry; empty when none is selected.
    QString FileName() const;

    int ListCount();
    QString List(int index);

    Event Click;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    void readFirstDirectory();
    void refresh(const QString &path, const QString &pattern);
    // Raises Click when the selected entry is not the one Click was last raised for, or
    // always when `clicked`; puts the chosen entry back when none is selected.
    void choose(bool clicked);
    // The selection changed: by a gesture, which chooses when it ends, or by anything else.
    void selectionMoved();
    void putBack();

    Program &m_program;
    DirectoryReader &m_reader;
    NameListModel *m_model;
    QString m_path;
    QString m_pattern;
    Failure m_startDirectoryUnnamed; // why the directory it started in has no path, if it has none
    int m_chosenRow = -1; // the selected row when Click was last raised; -1 after a refresh
    bool m_inGesture = false;    // a key or the left button is down on the list
    bool m_puttingBack = false;
    bool m_choicePending = false; // a selection made by no gesture waits to be chosen
    // As the directory list: the directory it was made in is read once something asks.
    bool m_firstUnread = true;
};

} // namespace host
