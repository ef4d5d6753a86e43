#pragma once

// What the tests of saves share: the files a save must keep byte for byte, what a save in
// progress leaves, and a launcher in a process of its own (launcher_process.cpp), driven by
// commands, so that a test can run several, limit one, kill one or send it a signal.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing {

// `file` with each text written over its record, as a save leaves it.
QByteArray overlaid(QByteArray file, const QList<QByteArray> &texts);

// A file a save must keep byte for byte outside the texts: filler that is not zeros, and bytes
// after record 4.
QByteArray busyFile(const QList<QByteArray> &texts);

// What a save in progress leaves beside the file it replaces.
QStringList leftovers(const QString &dir);

class LauncherProcess {
public:
    // `environment`, when given, is the process's whole environment (a display of its own).
    explicit LauncherProcess(const QString &dir, const QStringList &arguments = {},
                             const QProcessEnvironment &environment = QProcessEnvironment());
    ~LauncherProcess();

    // What it wrote up to the first line that starts with `last`, that line included; the
    // last line is "timed out" when none came.
    QStringList until(const QString &last, int ms = 60000);
    void send(const QString &command);
    // Sends the command and returns what it wrote up to its "done".
    QStringList run(const QString &command);
    qint64 processId() const { return m_process.processId(); }
    // SIGKILL, or TerminateProcess on Windows.
    void kill();
    // Ends it as the end of its input does. Empty when it left of its own accord with status 0,
    // else how it ended.
    QString finish();

private:
    QProcess m_process;
    QByteArray m_buffer;
};

// The message boxes among the lines a launcher process wrote: "<style> <prompt>" each.
QStringList boxesIn(const QStringList &lines);

// How the Exit question's box and a warning's box start.
QString exitQuestionStyle();
QString warningStyle();

} // namespace testing
