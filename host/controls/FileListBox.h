#pragma once

#include "Event.h"

#include <QListView>

namespace host {

class NameListModel;

// The files of one directory that match a pattern, sorted by name, one selected at most.
// Setting Path or Pattern reads the directory again before returning. Click is raised when
// the user picks an entry with the mouse or moves the selection with the keyboard.
class FileListBox : public QListView {
public:
    explicit FileListBox(QWidget *parent);

    QString Path() const { return m_path; }
    void setPath(const QString &path);
    QString Pattern() const { return m_pattern; }
    void setPattern(const QString &pattern);

    // The bare name of the selected entry; empty when none is selected.
    QString FileName() const;

    int ListCount() const;
    QString List(int index) const;

    Event Click;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh(const QString &path, const QString &pattern);

    NameListModel *m_model;
    QString m_path;
    QString m_pattern;
};

} // namespace host
