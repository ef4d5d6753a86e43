#pragma once

#include <host/controls/Form.h>

namespace host {
class CommandButton;
class Label;
class TextBox;
} // namespace host

namespace ui {

class Forms;

class frmSettings final : public host::Form {
public:
    explicit frmSettings(Forms &forms);

    // The controls, in their stored order; the window owns them.
    host::CommandButton *const cmdClose;
    host::TextBox *const txtScreen;
    host::TextBox *const txtCommand;
    host::Label *const Label3;
    host::Label *const Label1;

    void Form_Load() override;
    void cmdClose_Click();

private:
    Forms &m_forms;
};

} // namespace ui
