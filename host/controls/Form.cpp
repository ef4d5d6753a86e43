#include "Form.h"

#include "Twips.h"

#include <QMenuBar>

namespace host {

Form::Form(const QString &caption, int clientWidthTwips, int clientHeightTwips)
    : m_client(new QWidget(this)), m_clientSize(twips(clientWidthTwips), twips(clientHeightTwips))
{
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

void Form::Show()
{
    show();
    raise();
    activateWindow();
}

void Form::Hide()
{
    hide();
}

} // namespace host
