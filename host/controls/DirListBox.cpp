#include "DirListBox.h"

#include "ProgramStyle.h"

#include <host/listing/DirectoryReader.h>
#include <host/os/Names.h>
#include <host/os/Files.h>
#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

#include <QAbstractListModel>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace host {

namespace {

struct DirectoryEntry {
    QString name;
    QString path;
    int level;
    bool open; // an ancestor or the current directory
};

// The folder pictures: the desktop's own where its icon theme has them, as in every other
// program there, and otherwise the style's built-in ones. The style itself would search the
// icon theme first; a theme without folder pictures, such as the bare "hicolor" that a machine
// without a desktop theme falls back on, is searched directory by directory, which costs more
// than all the rest of the list's start. So the theme is asked only when it is the desktop's
// own, and the built-in picture is taken from where the style keeps it, read as the PNG it is.
QIcon folderIcon(const QStyle *style, const QString &themeIcon, QStyle::StandardPixmap builtIn,
                 const QString &builtInFile)
{
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor")) {
        const QIcon themed = QIcon::fromTheme(themeIcon);
        if (!themed.isNull())
            return themed;
    }
    const QPixmap picture = builtInPicture(builtInFile);
    return picture.isNull() ? style->standardIcon(builtIn) : QIcon(picture);
}

constexpr int LevelRole = Qt::UserRole;
constexpr int IndentPerLevel = 10;

// Indents each entry by its depth, as a tree would, without a tree's cost.
class IndentDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(index.data(LevelRole).toInt() * IndentPerLevel, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

} // namespace

class DirectoryTreeModel : public QAbstractListModel {
    Q_OBJECT

public:
    DirectoryTreeModel(QObject *parent, const QStyle *style)
        : QAbstractListModel(parent),
          m_openIcon(folderIcon(style, QStringLiteral("folder-open"), QStyle::SP_DirOpenIcon,
                                QStringLiteral("diropen-16.png"))),
          m_closedIcon(folderIcon(style, QStringLiteral("folder"), QStyle::SP_DirClosedIcon,
                                  QStringLiteral("dirclosed-16.png")))
    {
    }

    void setEntries(QList<DirectoryEntry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }
    const QList<DirectoryEntry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_entries.size())
            return QVariant();
        const DirectoryEntry &entry = m_entries.at(index.row());
        switch (role) {
        case Qt::DisplayRole: return entry.name;
        case Qt::DecorationRole: return entry.open ? m_openIcon : m_closedIcon;
        case LevelRole: return entry.level;
        default: return QVariant();
        }
    }

private:
    QList<DirectoryEntry> m_entries;
    QIcon m_openIcon;
    QIcon m_closedIcon;
};

static QString childPath(const QString &parent, const QString &name)
{
    return parent.endsWith(separator()) ? parent + name : parent + separator() + name;
}

DirListBox::DirListBox(Program &program, DirectoryReader &reader, QWidget *parent)
    : QListView(parent), m_program(program), m_reader(reader),
      m_model(new DirectoryTreeModel(this, style()))
{
    setModel(m_model);
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (const Result<QString> current = currentDirectory())
        m_path = *current;
    connect(this, &QListView::doubleClicked, this, &DirListBox::choose);
}

QString DirListBox::resolvedPath(const QString &path)
{
    QString resolved = path;
    if (QDir::isRelativePath(path) && !path.isEmpty()) {
        const Result<QString> current = currentDirectory();
        if (!current)
            throw RuntimeError(current.failure().number, current.failure().reason);
        resolved = childPath(*current, path);
    }
    // Cleaning gives "/" on every system; the list holds the system's own separator.
    if (!resolved.isEmpty())
        resolved = QDir::toNativeSeparators(QDir::cleanPath(resolved));
    return resolved;
}

void DirListBox::setPath(const QString &path)
{
    const QString resolved = resolvedPath(path);
    const QStringList subdirectories = m_reader.subdirectories(resolved);
    const bool changed = resolved != m_path;
    display(resolved, subdirectories);
    if (changed)
        Change.raise();
}

void DirListBox::readFirstDirectory()
{
    if (!m_firstUnread)
        return;
    QStringList subdirectories;
    try {
        subdirectories = m_reader.subdirectories(m_path);
    } catch (const std::exception &) {
        // An unreadable start-up directory shows without subdirectories.
    }
    display(m_path, subdirectories);
}

void DirListBox::display(const QString &path, const QStringList &subdirectories)
{
    m_firstUnread = false;
    QList<DirectoryEntry> entries;
    // The root runs up to the first separator: "/" here, "C:\" on Windows.
    const qsizetype rootLength = path.indexOf(separator()) + 1;
    const QString root = rootLength > 0 ? path.left(rootLength) : separator();
    const QStringList parts = path.mid(rootLength).split(separator(), Qt::SkipEmptyParts);
    QString walked = root;
    entries.append({root, walked, 0, true});
    for (const QString &part : parts) {
        walked = childPath(walked, part);
        entries.append({part, walked, int(entries.size()), true});
    }
    const int current = int(entries.size()) - 1;
    for (const QString &name : subdirectories)
        entries.append({name, childPath(path, name), current + 1, false});
    // Only once every entry is made: a directory of very many subdirectories can run out of
    // memory on the way, and the list must then keep the path of the folder whose files the
    // file list still shows, since a ROM is that path and one of those names.
    m_path = path;
    m_model->setEntries(std::move(entries));
    setCurrentIndex(m_model->index(current));
    Q_EMIT shown(path);
}

int DirListBox::ListCount()
{
    readFirstDirectory();
    return int(m_model->entries().size());
}

QString DirListBox::List(int index)
{
    readFirstDirectory();
    return index >= 0 && index < m_model->entries().size() ? m_model->entries().at(index).path
                                                           : QString();
}

void DirListBox::choose(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString path = m_model->entries().at(index.row()).path;
    m_program.runEvent([this, path] { setPath(path); });
}

void DirListBox::showEvent(QShowEvent *event)
{
    readFirstDirectory();
    QListView::showEvent(event);
}

// The view reports a double-click of any button; as in the platform's folder list, only the
// left one opens, and another one's second press is a press as its first was.
void DirListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QListView::mouseDoubleClickEvent(event);
    else
        QListView::mousePressEvent(event);
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace host
#include "DirListBox.moc"
