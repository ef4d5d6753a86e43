#include "ComboBox.h"

#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

#include <QKeyEvent>
#include <QLineEdit>

namespace host {

ComboBox::ComboBox(const QString &text, QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setEditText(text);
    // Enter in the text field would otherwise pick a matching entry behind the user's back.
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this] { RunEvent([this] { Click.raise(); }); });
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
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace host
