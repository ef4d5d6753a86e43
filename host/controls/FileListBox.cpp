#include "FileListBox.h"

#include <host/listing/DirectoryListing.h>
#include "NameListModel.h"
#include <host/runtime/Program.h>

#include <QDir>
#include <QKeyEvent>

namespace host {

FileListBox::FileListBox(QWidget *parent)
    : QListView(parent), m_model(new NameListModel(this)), m_path(QDir::toNativeSeparators(QDir::currentPath())),
      m_pattern(QStringLiteral("*.*"))
{
    setModel(m_model);
    setUniformItemSizes(true);
    // The model holds every name as soon as Path or Pattern is set; the view places them in
    // batches, so that a large directory is painted before the last name has its place.
    setLayoutMode(QListView::Batched);
    setBatchSize(1000);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    try {
        refresh(m_path, m_pattern);
    } catch (const std::exception &) {
        // An unreadable start-up directory leaves the list empty until a path is set.
    }
    connect(this, &QListView::clicked, this, [this] { RunEvent([this] { Click.raise(); }); });
}

void FileListBox::setPath(const QString &path)
{
    refresh(path, m_pattern);
}

void FileListBox::setPattern(const QString &pattern)
{
    refresh(m_path, pattern);
}

void FileListBox::refresh(const QString &path, const QString &pattern)
{
    QStringList names = listFiles(path, pattern);
    m_path = path;
    m_pattern = pattern;
    m_model->setNames(std::move(names));
}

QString FileListBox::FileName() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : m_model->names().at(selected.first().row());
}

int FileListBox::ListCount() const
{
    return int(m_model->names().size());
}

QString FileListBox::List(int index) const
{
    return m_model->names().value(index);
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex() != before && currentIndex().isValid())
        RunEvent([this] { Click.raise(); });
}

} // namespace host
