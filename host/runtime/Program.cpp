#include "Program.h"

#include "RuntimeError.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QWidget>

#include <new>

namespace host {

Program::Program(MessageBoxes &boxes) : m_boxes(boxes), m_files(m_waits)
{
    prepareWaitWindows();
}

void Program::End()
{
    m_files.closeAll();
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    m_ended = true;
    QCoreApplication::exit(0);
    m_waits.endAll();
}

void Program::runEvent(const std::function<void()> &handler)
{
    if (m_ended)
        return;
    const QScopedValueRollback<int> running(m_events, m_events + 1);
    // The program may end while the handler waits or while its error is shown: nothing more
    // of it runs, and nothing of that end leaves here, where the platform's frames would take
    // it for a crash.
    try {
        try {
            handler();
        } catch (const RuntimeError &error) {
            MsgBox(error.description(), vbExclamation, Title());
        } catch (const std::bad_alloc &) {
            // What ran out was given back as the handler unwound; a box's few bytes are there again.
            MsgBox(QStringLiteral("There is not enough memory to finish this."),
                   vbExclamation, Title());
        } catch (const std::exception &error) {
            MsgBox(QString::fromLocal8Bit(error.what()), vbCritical, Title());
        }
    } catch (const ProgramEnded &) {
    }
}

int Program::MsgBox(const QString &prompt, int style, const QString &title)
{
    const int answer = m_boxes.show(prompt, style, title);
    // Ended while the box was shown (the session's end): the box's answer is no one's.
    if (m_ended)
        throw ProgramEnded();
    return answer;
}

void Program::setTitle(const QString &title)
{
    m_title = title;
    m_waits.setTitle(title);
}

QString Program::Title() const
{
    return m_title.isEmpty() ? QCoreApplication::applicationName() : m_title;
}

} // namespace host
