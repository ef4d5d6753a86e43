#pragma once

#include "MsgBox.h"
#include "RecordFile.h"
#include "StorageWait.h"

#include <QString>

#include <functional>

namespace host {

// One run of the program, and everything that lasts as long as it: whether it has ended, the
// title of its own message boxes, who answers them, its record files and its waits for
// storage. main.cpp makes the one that a user sees; a test makes its own, so that many runs can
// follow one another in one process.
class Program {
public:
    // Made once the QApplication exists: the waits' windows are made ready with it.
    explicit Program(MessageBoxes &boxes);
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Ends the program at once: every file closed, every window hidden, the event loop left
    // with status 0. No event handler runs after it.
    void End();
    bool hasEnded() const { return m_ended; }

    // Runs the handler of an event that the user caused. A run-time error that no procedure
    // trapped abandons the handler where it arose and is shown to the user; the program goes
    // on.
    void runEvent(const std::function<void()> &handler);
    // Whether the handler of such an event runs now (waiting, or showing a message): what the
    // user asks meanwhile is refused, as a modal window refuses it.
    bool runsEvent() const { return m_events > 0; }

    // Shows a modal message box and returns the button that dismissed it (see MsgBoxStyle).
    int MsgBox(const QString &prompt, int style, const QString &title);

    // The title of the program's own message boxes: the application's name until one is set.
    QString Title() const;
    void setTitle(const QString &title);

    RecordFiles &files() { return m_files; }
    StorageWaits &waits() { return m_waits; }

private:
    MessageBoxes &m_boxes;
    QString m_title;
    bool m_ended = false;
    int m_events = 0; // handlers running, one inside another's wait or message
    // Declared before the files, which wait through them, so that they go after the files.
    StorageWaits m_waits;
    RecordFiles m_files;
};

} // namespace host
