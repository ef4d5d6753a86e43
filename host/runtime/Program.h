#pragma once

#include <functional>

#include <QString>

namespace host {

// Ends the program at once: every file closed, every window hidden, the event loop left with
// status 0. No event handler runs after it.
void End();
bool HasEnded();

// Lets handlers run again after End; a test runs many programs in one process.
void ResetEnd();

// Runs the handler of an event that the user caused. A run-time error that no procedure
// trapped abandons the handler where it arose and is shown to the user; the program goes on.
// The lists share their reads of a directory within the handler (see DirectoryReadScope).
void RunEvent(const std::function<void()> &handler);

// The title of the program's own message boxes.
QString ProgramTitle();
void SetProgramTitle(const QString &title);

} // namespace host
