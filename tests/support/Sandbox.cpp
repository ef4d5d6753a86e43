/*
 * Helpers the tests share. A sandbox makes a temporary directory current for its lifetime and runs
 * the program's forms there. A recorder answers message boxes from a queue. Byte builders write
 * settings records and bitmaps. Widget helpers click entries, read labels and follow Tab.
 * MessageBoxDismisser polls for real modal boxes and presses OK on each.
 */
#include "Sandbox.h"

#include "System.h"

#include <host/controls/FileListBox.h>
#include <host/os/Names.h>
#include <host/os/Volumes.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <ui/frmMain.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QtEndian>

namespace testing {

// When passTo is set, it takes the whole call; otherwise the box is recorded and answered with the
// next queued answer, or with a default when the queue is empty.
int MessageRecorder::show(const QString &prompt, int style, const QString &title)
{
    if (passTo)
        return passTo->show(prompt, style, title);
    shown.append({prompt, style, title});
    if (!answers.isEmpty())
        return answers.takeFirst();
    // Only a Yes/No set of buttons in the style's low three bits gets No by default; every other
    // style gets OK.
    return (style & 7) == host::vbYesNo ? host::vbNo : host::vbOK;
}

Sandbox::Sandbox() : m_previousDir(QDir::currentPath())
{
    // Relative paths the program opens resolve inside the temporary directory until the destructor
    // restores the previous one.
    QDir::setCurrent(m_dir.path());
}

Sandbox::~Sandbox()
{
    // The forms go first and the program's files are closed, so the contents are removed only
    // after the program has let go of them and the directory is no longer current.
    m_forms.reset();
    program.files().closeAll();
    QDir::setCurrent(m_previousDir);
    removeContents(m_dir.path());
}

QString Sandbox::path(const QString &relative) const
{
    // An empty `relative` gives the sandbox directory itself.
    return QDir::toNativeSeparators(relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative));
}

QString Sandbox::makeDir(const QString &relative) const
{
    QDir().mkpath(path(relative));
    return path(relative);
}

void Sandbox::writeFile(const QString &relative, const QByteArray &bytes) const
{
    QFile file(path(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path(relative)));
}

QByteArray Sandbox::readFile(const QString &relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ui::Forms &Sandbox::start(ui::Seams seams)
{
    m_forms = std::make_unique<ui::Forms>(program, std::move(seams));
    // The main form is first made inside runEvent, as main() does at start-up.
    program.runEvent([this] { m_forms->mainForm(); });
    return *m_forms;
}

QString native(const QString &path)
{
    // Where the separator is already '/', nothing changes; otherwise each '/' and '\' swap, so
    // a/b\c becomes a\b/c.
    if (host::separator() == QLatin1String("/"))
        return path;
    QString swapped = path;
    for (QChar &c : swapped)
        c = c == QLatin1Char('/') ? QLatin1Char('\\') : c == QLatin1Char('\\') ? QLatin1Char('/') : c;
    return swapped;
}

QString rootOf(const QString &path)
{
    // Everything up to and including the first separator: /home/x gives /, C:\x gives C:\; a path
    // without one gives an empty string, since indexOf returns -1 and left(0) is empty.
    return path.left(path.indexOf(host::separator()) + 1);
}

QByteArray stored(const QString &text)
{
    for (const QChar c : text) {
        // NUL and anything above 0x7F stop the test, since only plain ASCII is stored the same in
        // every encoding.
        if (c.unicode() == 0 || c.unicode() > 0x7F)
            qFatal("not plain ASCII, whose bytes a test must write out: %s", qPrintable(text));
    }
    return text.toLatin1();
}

QByteArray record(const QByteArray &text)
{
    QByteArray bytes(2, Qt::Uninitialized);
    // The length goes first as two little-endian bytes: abc becomes 03 00 followed by a, b, c.
    qToLittleEndian<quint16>(quint16(text.size()), bytes.data());
    return bytes + text;
}

QByteArray settingsFile(const QList<QByteArray> &texts)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QByteArray one = record(texts[i]);
        // Every record but the last is padded with zeros to RecordBytes, so abc takes 5 bytes plus
        // 123 zeros and the next record starts at 128.
        if (i + 1 < texts.size())
            one.append(QByteArray(RecordBytes - one.size(), '\0'));
        bytes += one;
    }
    return bytes;
}

void writeBitmap(const QString &path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(color);
    if (!image.save(path, "BMP"))
        qFatal("cannot write bitmap %s", qPrintable(path));
}

QStringList rootsOf(const QList<host::Volume> &volumes)
{
    QStringList roots;
    for (const host::Volume &volume : volumes)
        roots.append(volume.root);
    return roots;
}

QByteArray bitmapBytes(QColor color)
{
    QImage image(QSize(160, 144), QImage::Format_RGB888);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

void clickFile(host::FileListBox &list, const QString &name)
{
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.List(row) != name)
            continue;
        const QModelIndex index = list.model()->index(row, 0);
        // Scrolled into view first, so the entry's rectangle lies inside the viewport the click
        // goes to.
        list.scrollTo(index);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
        return;
    }
    qFatal("no entry %s in the file list", qPrintable(name));
}

QString shownText(const QLabel &label)
{
    const Qt::TextFormat format = label.textFormat();
    // Plain text is returned as it stands; markup, whether declared or guessed by Qt under
    // AutoText, is reduced to its plain text through a QTextDocument.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label.text())))
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

QWidget *nextTabStop(QWidget *widget)
{
    QWidget *next = widget->nextInFocusChain();
    // Parts of a control, such as a combo box's text field, are not stops of their own.
    while (next != widget && (!(next->focusPolicy() & Qt::TabFocus) || widget->isAncestorOf(next)))
        next = next->nextInFocusChain();
    // When no other widget takes Tab focus, the walk comes back round and returns `widget` itself.
    return next;
}

MessageBoxDismisser::MessageBoxDismisser()
{
    // A modal box runs its own event loop, in which this timer still fires.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Each tick looks only at the active modal widget; a hidden box, or one that is not a
        // QMessageBox, is left for a later tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        // The label's shown text is taken before the click, while the box still exists.
        dismissed.append({box->windowTitle(), box->text(), label ? shownText(*label) : QString(),
                          int(box->icon()), int(box->standardButtons())});
        // OK is clicked where the box has one; a box without it is rejected, as Escape would do.
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    // A 10 ms poll that runs until the object, and its timer with it, is destroyed.
    m_timer.start(10);
}

} // namespace testing
