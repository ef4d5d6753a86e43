#include "Program.h"

#include "RecordFile.h"
#include "RuntimeError.h"

#include <QApplication>
#include <QWidget>

namespace host {

void Program::End()
{
    closeAll();
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    m_ended = true;
    QCoreApplication::exit(0);
}

void Program::runEvent(const std::function<void()> &handler)
{
    if (m_ended)
        return;
    try {
        handler();
    } catch (const RuntimeError &error) {
        MsgBox(error.description(), vbExclamation, Title());
    } catch (const std::exception &error) {
        MsgBox(QString::fromLocal8Bit(error.what()), vbCritical, Title());
    }
}

int Program::MsgBox(const QString &prompt, int style, const QString &title)
{
    return m_boxes.show(prompt, style, title);
}

QString Program::Title() const
{
    return m_title.isEmpty() ? QCoreApplication::applicationName() : m_title;
}

} // namespace host
