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
};

enum MsgBoxResult { vbOK = 1, vbYes = 6, vbNo = 7 };

// Shows a modal message box and returns the button that dismissed it.
int MsgBox(const QString &prompt, int style, const QString &title);

// Who answers message boxes. The real one shows a QMessageBox; tests hand in their own.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual int show(const QString &prompt, int style, const QString &title) = 0;
};

// The boxes a user sees; a test may bring them back inside a scope that answers otherwise.
MessageBoxes &realMessageBoxes();

// Makes `boxes` answer every MsgBox while this object lives.
class ScopedMessageBoxes {
public:
    explicit ScopedMessageBoxes(MessageBoxes &boxes);
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes &) = delete;
    ScopedMessageBoxes &operator=(const ScopedMessageBoxes &) = delete;

private:
    MessageBoxes *m_previous;
};

} // namespace host
