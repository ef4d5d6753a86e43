#include "FileListBox.h"

#include "NameListModel.h"

#include <host/listing/DirectoryReader.h>
#include <host/os/Files.h>
#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace host {

FileListBox::FileListBox(Program &program, DirectoryReader &reader, QWidget *parent)
    : QListView(parent), m_program(program), m_reader(reader),
      m_model(new NameListModel(this)), m_pattern(QStringLiteral("*.*"))
{
    if (const Result<QString> current = currentDirectory())
        m_path = *current;
    else
        m_startDirectoryUnnamed = current.failure();
    setModel(m_model);
    setUniformItemSizes(true);
    // The model holds every name as soon as Path or Pattern is set; the view places them in
    // batches, so that a large directory is painted before the last name has its place. With
    // rows of one size the view asks the model only for the names it paints.
    setLayoutMode(QListView::Batched);
    setBatchSize(1000);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListView::clicked, this, [this] { choose(true); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListBox::selectionMoved);
}

void FileListBox::setPath(const QString &path)
{
    refresh(path, m_pattern);
}

void FileListBox::setPattern(const QString &pattern)
{
    refresh(m_path, pattern);
}

void FileListBox::readFirstDirectory()
{
    if (!m_firstUnread)
        return;
    try {
        refresh(m_path, m_pattern);
    } catch (const std::exception &) {
        // An unreadable start-up directory leaves the list empty until a path is set.
    }
}

void FileListBox::refresh(const QString &path, const QString &pattern)
{
    m_firstUnread = false; // whatever comes of it, the folder it was made in is read no more
    NameList names;
    try {
        if (path.isEmpty() && m_startDirectoryUnnamed.number != 0)
            throw RuntimeError(m_startDirectoryUnnamed.number, m_startDirectoryUnnamed.reason);
        names = m_reader.files(path, pattern);
    } catch (...) {
        // Names of the directory it showed must not stand under another one's path, where a
        // click would join them to it, nor under another pattern, which the filter beside the
        // list already shows: a directory it could not read (or whose names did not fit in
        // memory) shows as empty, and the path and pattern it was asked for are its own all the
        // same.
        if (path != m_path || pattern != m_pattern) {
            m_path = path;
            m_pattern = pattern;
            m_model->setNames({});
            m_chosenRow = -1;
        }
        throw;
    }
    m_path = path;
    m_pattern = pattern;
    m_model->setNames(std::move(names));
    m_chosenRow = -1;
}

QString FileListBox::FileName() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : m_model->names().at(selected.first().row()).toString();
}

int FileListBox::ListCount()
{
    readFirstDirectory();
    return m_model->rowCount();
}

QString FileListBox::List(int index)
{
    readFirstDirectory();
    const NameList &names = m_model->names();
    return index >= 0 && index < names.size() ? names.at(index).toString() : QString();
}

void FileListBox::choose(bool clicked)
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    if (row < 0) {
        putBack();
        return;
    }
    if (row == m_chosenRow && !clicked)
        return;
    m_chosenRow = row;
    m_program.runEvent([this] { Click.raise(); });
}

void FileListBox::selectionMoved()
{
    if (m_inGesture || m_puttingBack || m_choicePending)
        return;
    // The request is answered first: a screen reader waits for its answer, and must be free to
    // read a message that the choice shows.
    m_choicePending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_choicePending = false;
        if (m_program.runsEvent())
            putBack();
        else
            choose(false);
    }, Qt::QueuedConnection);
}

void FileListBox::putBack()
{
    const QScopedValueRollback<bool> puttingBack(m_puttingBack, true);
    if (m_chosenRow < 0)
        selectionModel()->clearSelection();
    else
        selectionModel()->setCurrentIndex(m_model->index(m_chosenRow, 0), QItemSelectionModel::ClearAndSelect);
}

void FileListBox::showEvent(QShowEvent *event)
{
    readFirstDirectory();
    QListView::showEvent(event);
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    {
        const QScopedValueRollback<bool> inGesture(m_inGesture, true);
        QListView::keyPressEvent(event);
    }
    choose(false);
}

// The view selects with any button, as it lets a right click open a menu on the entry under
// it; this list has no menu, and the platform's file list chooses with the left button alone.
static bool chooses(const QMouseEvent *event)
{
    return event->button() == Qt::LeftButton;
}

void FileListBox::mousePressEvent(QMouseEvent *event)
{
    if (chooses(event)) {
        m_inGesture = true;
        QListView::mousePressEvent(event);
    } else {
        event->accept();
    }
}

void FileListBox::mouseMoveEvent(QMouseEvent *event)
{
    // A drag selects only while the left button is held.
    if (event->buttons() == Qt::NoButton || (event->buttons() & Qt::LeftButton))
        QListView::mouseMoveEvent(event);
    else
        event->accept();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (chooses(event)) {
        m_inGesture = true;
        QListView::mouseDoubleClickEvent(event);
    } else {
        event->accept();
    }
}

void FileListBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!chooses(event)) {
        event->accept();
        return;
    }
    // A press selects, and a drag moves the selection along; the view reports neither as a
    // click unless the release falls on the entry pressed.
    QListView::mouseReleaseEvent(event);
    m_inGesture = false;
    choose(false);
}

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex &index,
                                                                  const QEvent *event) const
{
    // Ctrl+click and Ctrl+Space would take the chosen entry out of the selection, and a click
    // beside the entries would clear it.
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (!index.isValid() || (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
        return QItemSelectionModel::NoUpdate;
    return command;
}

} // namespace host
