#include "MsgBox.h"

#include <QMessageBox>

namespace host {

namespace {

class RealMessageBoxes final : public MessageBoxes {
public:
    int show(const QString &prompt, int style, const QString &title) override
    {
        QMessageBox box;
        box.setWindowTitle(title);
        box.setText(prompt);
        box.setWindowModality(Qt::ApplicationModal);
        switch (style & 0x70) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        if ((style & 0x7) == vbYesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            return box.exec() == QMessageBox::Yes ? vbYes : vbNo;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return vbOK;
    }
};

MessageBoxes *&current()
{
    static MessageBoxes *boxes = &realMessageBoxes();
    return boxes;
}

} // namespace

MessageBoxes &realMessageBoxes()
{
    static RealMessageBoxes real;
    return real;
}

int MsgBox(const QString &prompt, int style, const QString &title)
{
    return current()->show(prompt, style, title);
}

ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxes &boxes) : m_previous(current())
{
    current() = &boxes;
}

ScopedMessageBoxes::~ScopedMessageBoxes()
{
    current() = m_previous;
}

} // namespace host
