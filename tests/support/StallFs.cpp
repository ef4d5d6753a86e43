/*
 * Runs a separate FUSE program that shows scratch/backing at scratch/mnt, and steers it through
 * two files in the scratch folder: a rule file that the constructor and setRule replace whole, and
 * a log of calls that takeCalls reads on from where it last stopped. The constructor stops at the
 * first obstacle and records it in m_whyNot, so a test checks whyNotMounted() before it touches
 * either path. Unmounting first clears the rule, then detaches the mount and stops the process;
 * the destructor and a constructor that gave up waiting both run it.
 */
#include "StallFs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

#include <sys/stat.h>

namespace testing {

namespace {

QString scratchFile(const QString &scratch, const char *name)
{
    return scratch + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

StallFs::StallFs(const QString &scratch) : m_scratch(scratch)
{
    const QString program = QStringLiteral(PALVANE_STALLFS);
    if (program.isEmpty()) {
        m_whyNot = QStringLiteral("the test file system was not built: it needs libfuse3-dev and a "
                                  "system with FUSE");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_whyNot = QStringLiteral("this system has no /dev/fuse, so no FUSE file system can be mounted");
        return;
    }
    QDir().mkpath(backing());
    QDir().mkpath(mounted());
    // The rule file is written before the program starts, so a file with an empty rule is already
    // at the path handed to it.
    setRule(QByteArray());
    // The program's own output goes to the test's output.
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_process.start(program, {backing(), scratchFile(m_scratch, "control"),
                              scratchFile(m_scratch, "log"), mounted()});
    if (!m_process.waitForStarted(5000)) {
        m_whyNot = QStringLiteral("the test file system did not start: ") + m_process.errorString();
        return;
    }
    // Mounted once the mount point lies on another device than its parent.
    const QByteArray point = QFile::encodeName(mounted());
    const QByteArray parent = QFile::encodeName(m_scratch);
    const QDeadlineTimer deadline(10'000);
    // Polls every 20 ms for up to 10 s. A process that has ended means the mount failed, and its
    // exit code is reported.
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_whyNot = QStringLiteral("the test file system could not be mounted (status %1; mounting "
                                      "may not be allowed here)").arg(m_process.exitCode());
            return;
        }
        struct stat pointStat, parentStat;
        // Before the mount, mnt and scratch report the same st_dev; once FUSE serves mnt, the two
        // differ.
        if (::stat(point.constData(), &pointStat) == 0 && ::stat(parent.constData(), &parentStat) == 0
            && pointStat.st_dev != parentStat.st_dev) {
            // This stat of the mount point already goes through the file system and is logged, so
            // the log is read once and dropped here. The test's first takeCalls() then holds only
            // its own calls.
            takeCalls();
            return;
        }
        QThread::msleep(20);
    }
    m_whyNot = QStringLiteral("the test file system was not mounted within 10 s");
    unmount();
}

StallFs::~StallFs()
{
    unmount();
}

void StallFs::unmount()
{
    // A process that never started or has already ended needs nothing, so a second call from the
    // destructor does no harm.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Every stalled call is let go first, so that no thread waits on it any longer.
    setRule(QByteArray());
    // -z detaches the mount even while something still holds a file open in it; the result is not
    // checked.
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), mounted()});
    m_process.terminate();
    // The process gets 5 s to end after terminate(), then is killed and waited for once more.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString StallFs::backing(const QString &relative) const
{
    // backing("a/b") gives scratch/backing/a/b; an empty relative gives the folder itself.
    return scratchFile(m_scratch, "backing") + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
}

QString StallFs::mounted(const QString &relative) const
{
    return scratchFile(m_scratch, "mnt") + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
}

void StallFs::setRule(const QByteArray &rule)
{
    // Written whole under another name and renamed, so that the file system never reads half
    // a rule.
    const QString control = scratchFile(m_scratch, "control");
    QFile file(control + QStringLiteral(".new"));
    // Every byte of the rule and its newline must be written; anything less ends the test process
    // through qFatal.
    if (!file.open(QIODevice::WriteOnly) || file.write(rule + '\n') != rule.size() + 1)
        qFatal("cannot write the test file system's rule");
    file.close();
    // On POSIX, rename replaces the old control file in one step.
    if (std::rename(QFile::encodeName(control + QStringLiteral(".new")).constData(),
                    QFile::encodeName(control).constData()) != 0)
        qFatal("cannot put the test file system's rule in place");
}

QStringList StallFs::takeCalls()
{
    QFile log(scratchFile(m_scratch, "log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // m_logRead is the offset read so far, so each call returns only the lines added since. A log
    // that cannot be opened gives an empty list and leaves the offset as it was.
    log.seek(m_logRead);
    const QByteArray text = log.readAll();
    m_logRead += text.size();
    QStringList calls;
    // The piece after the final newline is empty and is dropped with any other empty line.
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty())
            calls.append(QString::fromUtf8(line));
    return calls;
}

int StallFs::count(const QStringList &calls, const QString &op)
{
    int n = 0;
    for (const QString &call : calls)
        n += call.section(QLatin1Char(' '), 0, 0) == op;
    return n;
}

} // namespace testing
