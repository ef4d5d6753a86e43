#pragma once

#include <QString>

namespace host {

// Buttons and icon of a message box, added together as the platform's style code.
enum MsgBoxStyle {
    vbOKOnly = 0,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256, // the second button answers Enter, not the first
};

enum MsgBoxResult { vbOK = 1, vbYes = 6, vbNo = 7 };

// Who answers message boxes: shows one modally and returns the button that dismissed it. The
// real one shows a QMessageBox; a program is handed one (see Program), and tests their own.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual int show(const QString &prompt, int style, const QString &title) = 0;
};

// The boxes a user sees. It keeps no state of its own.
MessageBoxes &realMessageBoxes();

} // namespace host
