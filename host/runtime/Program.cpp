#include "Program.h"

#include <host/listing/DirectoryListing.h>
#include "MsgBox.h"
#include "RecordFile.h"
#include "RuntimeError.h"

#include <QApplication>
#include <QWidget>

namespace host {

namespace {
bool ended = false;
QString programTitle;
} // namespace

void End()
{
    CloseAll();
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    ended = true;
    QCoreApplication::exit(0);
}

bool HasEnded()
{
    return ended;
}

void ResetEnd()
{
    ended = false;
}

void RunEvent(const std::function<void()> &handler)
{
    if (ended)
        return;
    const DirectoryReadScope oneRead;
    try {
        handler();
    } catch (const RuntimeError &error) {
        MsgBox(error.description(), vbExclamation, ProgramTitle());
    } catch (const std::exception &error) {
        MsgBox(QString::fromLocal8Bit(error.what()), vbCritical, ProgramTitle());
    }
}

QString ProgramTitle()
{
    return programTitle.isEmpty() ? QCoreApplication::applicationName() : programTitle;
}

void SetProgramTitle(const QString &title)
{
    programTitle = title;
}

} // namespace host
