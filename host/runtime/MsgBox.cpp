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
        // A prompt often names a file or a folder; a name on disk is never markup, even one
        // that looks like a link or a picture.
        box.setTextFormat(Qt::PlainText);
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
            box.setDefaultButton((style & vbDefaultButton2) ? QMessageBox::No : QMessageBox::Yes);
            // Escape never answers Yes: a box that asks it is about to do something.
            box.setEscapeButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? vbYes : vbNo;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return vbOK;
    }
};

} // namespace

MessageBoxes &realMessageBoxes()
{
    static RealMessageBoxes real;
    return real;
}

} // namespace host
