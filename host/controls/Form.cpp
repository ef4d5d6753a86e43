#include "Form.h"

#include "AccessibleRoles.h"
#include "Twips.h"
#include <host/runtime/Trace.h>

#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace host {

Form::Form(const QString &caption, int clientWidthTwips, int clientHeightTwips, Trace *trace)
    : m_client(new QWidget(this)), m_clientSize(twips(clientWidthTwips), twips(clientHeightTwips)),
      m_trace(trace)
{
    useAccessibleRoles();
    setWindowTitle(caption);
    setCentralWidget(m_client);
    fitToClient();
}

void Form::fitToClient()
{
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    resize(m_clientSize.width(), m_clientSize.height() + menuHeight);
    // The window lays itself out only when first shown; controls docked to the client area
    // need its size before that.
    m_client->setGeometry(0, menuHeight, m_clientSize.width(), m_clientSize.height());
}

void Form::moveClientTo(int leftTwips, int topTwips)
{
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setGeometry(twips(leftTwips), twips(topTwips) - menuHeight, width(), height());
}

void Form::setFocusOrder(const QList<QWidget *> &order)
{
    m_focusOrder.clear();
    for (qsizetype i = 0; i < order.size(); ++i) {
        m_focusOrder.append(order[i]);
        if (i > 0)
            setTabOrder(order[i - 1], order[i]);
    }
}

// A window wholly on its screen's free area (the screen less its panels) stays where it was put;
// one that is not moves just far enough, and one larger than that area opens with its top-left
// corner on it, so that its menu, "Run dboy" and "Exit" can be reached: on a handheld's 640x480
// screen, or at twice the scale on 800x600, the window's place would cut them off.
void Form::keepOnScreen()
{
    const QScreen *shownOn = screen();
    if (!shownOn)
        return;
    const QRect room = shownOn->availableGeometry();
    // Where the platform knows the frame before the window is shown, it is kept on the screen too.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    QRect outer = geometry().marginsAdded(frame);
    outer.moveRight(std::min(outer.right(), room.right()));
    outer.moveBottom(std::min(outer.bottom(), room.bottom()));
    outer.moveLeft(std::max(outer.left(), room.left()));
    outer.moveTop(std::max(outer.top(), room.top()));
    const QRect inner = outer.marginsRemoved(frame);
    if (inner != geometry())
        setGeometry(inner);
}

void Form::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window coming back from the task bar keeps the focus where the platform has it.
    if (event->spontaneous())
        return;
    if (!m_placed) {
        m_placed = true;
        keepOnScreen();
    }
    const auto canTakeFocus = [this](const QWidget *w) {
        return w && w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus);
    };
    if (m_focusWhenHidden && m_focusWhenHidden->isEnabled() && m_focusWhenHidden->isVisibleTo(this)) {
        m_focusWhenHidden->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (const QPointer<QWidget> &control : std::as_const(m_focusOrder)) {
        if (canTakeFocus(control)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Form::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        m_focusWhenHidden = focusWidget();
    QMainWindow::hideEvent(event);
}

void Form::Show()
{
    const Trace::Call call(m_trace, objectName() + QStringLiteral(".Show"));
    show();
    raise();
    activateWindow();
}

void Form::Hide()
{
    const Trace::Call call(m_trace, objectName() + QStringLiteral(".Hide"));
    hide();
}

} // namespace host
