#pragma once

// The controls that only show a text or raise a click.

#include "Event.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class QMenuBar;

namespace host {

// Neither the default nor the cancel button of its window: Enter and Escape leave it alone.
class CommandButton : public QPushButton {
public:
    CommandButton(const QString &caption, QWidget *parent);
    Event Click;
};

// A top-level item of a menu bar, with no submenu.
class MenuItem : public QAction {
public:
    MenuItem(const QString &caption, QMenuBar *menuBar);
    Event Click;
};

// A single-line box with no length limit of its own, its text centred.
class TextBox : public QLineEdit {
public:
    explicit TextBox(QWidget *parent);
    QString Text() const { return text(); }
    void setText(const QString &text) { QLineEdit::setText(text); }
};

// A fixed caption, centred; it takes no focus.
class Label : public QLabel {
public:
    Label(const QString &caption, QWidget *parent);
};

} // namespace host
