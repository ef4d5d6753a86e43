#include "ComboBox.h"

#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

#include <QKeyEvent>
#include <QLineEdit>

namespace host {

ComboBox::ComboBox(Program &program, const QString &text, QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setEditText(text);
    // When editing ends (Enter, Tab, the focus leaving), Qt's combo box selects the entry
    // that matches the typed text and reports it as the user's choice. Typing only edits the
    // text here; an entry is chosen from the list, with the mouse or the arrow keys.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this, run = &program] {
        run->runEvent([this] { Click.raise(); });
    });
}

void ComboBox::AddItem(const QString &item)
{
    // Qt selects the first entry added to an empty list; appending here selects nothing.
    const int selected = currentIndex();
    const QString text = currentText();
    addItem(item);
    if (currentIndex() != selected) {
        setCurrentIndex(selected);
        setEditText(text);
    }
}

Integer ComboBox::ListIndex() const
{
    return Integer(currentIndex());
}

void ComboBox::setListIndex(Integer index)
{
    if (index.value() < -1 || index.value() >= count())
        throw RuntimeError(err::InvalidPropertyValue,
                           QStringLiteral("Invalid list index %1").arg(index.value()));
    setCurrentIndex(index.value());
    Click.raise();
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter would reach the combo box, which picks a matching entry too.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace host
