/*
 * Builders for the files that save tests compare against, and a driver for a launcher run as a
 * child process. Commands go in on its standard input, one per line. Its standard output is split
 * into lines until an expected line arrives or the time runs out.
 */
#include "Saves.h"

#include "Sandbox.h"

#include <host/runtime/MsgBox.h>
#include <host/runtime/RecordFile.h>

#include <QDir>
#include <QElapsedTimer>

namespace testing {

// Each text's record is written at its slot, n times RecordBytes from the start, over whatever
// bytes were there; the file grows with zeros where a record would run past its end.
QByteArray overlaid(QByteArray file, const QList<QByteArray> &texts)
{
    for (qsizetype n = 0; n < texts.size(); ++n) {
        const QByteArray one = record(texts[n]);
        const qsizetype at = n * RecordBytes;
        if (file.size() < at + one.size())
            file.resize(at + one.size(), '\0');
        file.replace(at, one.size(), one);
    }
    return file;
}

QByteArray busyFile(const QList<QByteArray> &texts)
{
    // Four records of 128 bytes plus 40 trailing bytes, 552 in all, filled with a nonzero byte so
    // that any byte a save disturbs shows.
    return overlaid(QByteArray(4 * RecordBytes + 40, '\x5a'), texts);
}

QStringList leftovers(const QString &dir)
{
    // Hidden names ending in .new, the pattern a save in progress leaves beside the file.
    return QDir(dir).entryList({QStringLiteral(".*.new")}, QDir::Files | QDir::Hidden | QDir::System);
}

LauncherProcess::LauncherProcess(const QString &dir, const QStringList &arguments,
                                 const QProcessEnvironment &environment)
{
    // An empty environment leaves the child with the test's own.
    if (!environment.isEmpty())
        m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(dir);
    m_process.setProgram(QStringLiteral(PALVANE_TEST_LAUNCHER));
    m_process.setArguments(arguments);
    // Its errors go straight to the test's stderr; only standard output is read by until().
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
}

LauncherProcess::~LauncherProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

QStringList LauncherProcess::until(const QString &last, int ms)
{
    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Lines left over in the buffer from an earlier call are consumed before anything new is
        // read.
        while (m_buffer.contains('\n')) {
            const qsizetype end = m_buffer.indexOf('\n');
            // Text written on Windows ends its lines in "\r\n".
            lines.append(QString::fromUtf8(m_buffer.left(end)).remove(QLatin1Char('\r')));
            m_buffer.remove(0, end + 1);
            // The matching line stays in the result, and the bytes after it stay buffered for the
            // next call.
            if (lines.last().startsWith(last))
                return lines;
        }
        const qint64 left = ms - clock.elapsed();
        // Stops once the budget is spent, or when no more output can come: the wait failed, the
        // process has ended and nothing is left unread.
        if (left <= 0 || (!m_process.waitForReadyRead(int(left)) && m_process.state() == QProcess::NotRunning
                          && m_process.bytesAvailable() == 0)) {
            lines.append(QStringLiteral("timed out"));
            return lines;
        }
        m_buffer += m_process.readAllStandardOutput();
    }
}

void LauncherProcess::send(const QString &command)
{
    m_process.write((command + QLatin1Char('\n')).toUtf8());
}

QStringList LauncherProcess::run(const QString &command)
{
    send(command);
    return until(QStringLiteral("done"));
}

void LauncherProcess::kill()
{
    m_process.kill();
    // Waits so that the process is reaped before the destructor or the test moves on.
    m_process.waitForFinished(30000);
}

QString LauncherProcess::finish()
{
    // Closing its input is the end of input that the launcher takes as the request to end.
    m_process.closeWriteChannel();
    // It may have ended already (Exit ends it), and waiting then fails at once.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(60000))
        return QStringLiteral("still running after a minute: ") + m_process.errorString();
    if (m_process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("crashed: ") + m_process.errorString();
    return m_process.exitCode() == 0 ? QString() : QStringLiteral("status %1").arg(m_process.exitCode());
}

QStringList boxesIn(const QStringList &lines)
{
    QStringList boxes;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("box ")))
            boxes.append(line.mid(4));
    return boxes;
}

QString exitQuestionStyle()
{
    // The sum of the three style constants followed by a space, to match the start of a box line
    // from boxesIn.
    return QStringLiteral("%1 ").arg(host::vbYesNo + host::vbQuestion + host::vbDefaultButton2);
}

QString warningStyle()
{
    return QStringLiteral("%1 ").arg(host::vbExclamation);
}

} // namespace testing
