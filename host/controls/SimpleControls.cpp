/*
 * Buttons and menu items pass Qt's click signals to their own Click events, each raised inside the
 * program's runEvent; text boxes and labels only set alignment and behaviour.
 */
#include "SimpleControls.h"

#include <host/runtime/Program.h>

#include <QMenuBar>

#include <limits>

namespace host {

CommandButton::CommandButton(Program &program, const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    // With neither autoDefault nor default set, Enter pressed anywhere in the window never clicks
    // this button.
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this, run = &program] {
        run->runEvent([this] { Click.raise(); });
    });
}

MenuItem::MenuItem(Program &program, const QString &caption, QMenuBar *menuBar)
    : QAction(caption, menuBar)
{
    menuBar->addAction(this);
    connect(this, &QAction::triggered, this, [this, run = &program] {
        run->runEvent([this] { Click.raise(); });
    });
}

TextBox::TextBox(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    // The largest int lifts QLineEdit's own limit of 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
}

Label::Label(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace host
