#pragma once

// A run of the launcher in a fresh temporary directory, with message boxes answered by the
// test and the program's end observed instead of leaving the test process.

#include <host/listing/DirectoryReader.h>
#include <host/os/Names.h>
#include <host/os/Volumes.h>
#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/RecordFile.h>
#include <ui/Forms.h>

#include <QColor>
#include <QDir>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

class QLabel;

namespace host {
class FileListBox;
}

namespace testing {

struct ShownMessage {
    QString prompt;
    int style;
    QString title;
};

class MessageRecorder final : public host::MessageBoxes {
public:
    int show(const QString &prompt, int style, const QString &title) override;

    QList<ShownMessage> shown;
    QList<int> answers; // taken in order; without one, OK or No
    // When set, the boxes are shown through these instead, and neither kept nor answered here.
    host::MessageBoxes *passTo = nullptr;
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();

    // Paths in the system's own form: "\\" between the names on Windows.
    QString path(const QString &relative = QString()) const;
    QString makeDir(const QString &relative) const;
    void writeFile(const QString &relative, const QByteArray &bytes) const;
    QByteArray readFile(const QString &relative) const;

    // Creates the windows and runs the start-up as the platform does when the program starts.
    ui::Forms &start(ui::Seams seams = {});
    ui::Forms &forms() { return *m_forms; }

    MessageRecorder messages;
    // The run of the program in this sandbox, and a reader for lists made by the test itself.
    host::Program program{messages};
    host::DirectoryReader reader{program.waits(), nullptr};

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    std::unique_ptr<ui::Forms> m_forms;
};

// `path` written with this system's separator: on Windows "\\" and "/" trade places, so that
// the other one of the two stays an ordinary character of a name.
QString native(const QString &path);

// The root of the drive that holds `path`: "/" here, "C:\\" on Windows.
QString rootOf(const QString &path);
// The roots of `volumes`, in their order.
QStringList rootsOf(const QList<host::Volume> &volumes);

// `text`, which must be ASCII, as the settings file holds it: every encoding the file is kept in
// (UTF-8, the ANSI code pages) stores ASCII as itself. Stops the test on any other character,
// so that no test takes its expected bytes from the launcher's own encoder.
QByteArray stored(const QString &text);

// The settings file's records are 128 bytes each: written out here rather than taken from the
// launcher, so that a wrong record length fails the tests.
constexpr qsizetype RecordBytes = 128;

// Where record `number` (from 1) starts in a file of records.
constexpr qsizetype recordAt(int number)
{
    return qsizetype(number - 1) * RecordBytes;
}

// One settings record as the file holds it: length, then the text's bytes.
QByteArray record(const QByteArray &text);
// Four records at their offsets, the last one ending right after its text.
QByteArray settingsFile(const QList<QByteArray> &texts);

void writeBitmap(const QString &path, QSize size, QColor color);
// A screenshot's bytes: a 160 x 144 bitmap of one colour.
QByteArray bitmapBytes(QColor color);

// Leaves a Unix-domain socket at `path`, as a server that has gone away leaves one. False where
// the file system holds no sockets (Windows).
bool makeSocket(const QString &path);

// Clicks the entry `name` of a shown file list with the mouse.
void clickFile(host::FileListBox &list, const QString &name);

// What `label` shows: its text as it stands where the label takes it as plain text, else what
// that text leaves once read as markup.
QString shownText(const QLabel &label);

// The widget that Tab moves the focus to from `widget`.
QWidget *nextTabStop(QWidget *widget);

// While it lives, presses OK on every real message box that opens, and keeps what each said.
class MessageBoxDismisser {
public:
    MessageBoxDismisser();

    struct Dismissed {
        QString title;
        QString text;
        QString shown; // the text as the box shows it (see shownText)
        int icon;    // QMessageBox::Icon
        int buttons; // QMessageBox::StandardButtons
    };
    QList<Dismissed> dismissed;

private:
    QTimer m_timer;
};

} // namespace testing
