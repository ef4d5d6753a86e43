/*
 * Starts this program, or another build of it, as a child process and collects what it prints; the
 * child side reads the parent's clock and its own arguments back from the same command line. The
 * line is built as --child MODE CLOCK ARGUMENTS, so childStarted finds CLOCK at argv[3] and
 * childArguments skips the first four entries.
 */
#include "harness/Children.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>

namespace bench {

std::optional<QList<QByteArray>> runChild(const QString &mode, const QStringList &arguments,
                                          const QString &workDir, int limitMs)
{
    return runChildOf(QCoreApplication::applicationFilePath(), mode, arguments, workDir, limitMs);
}

std::optional<QList<QByteArray>> runChildOf(const QString &program, const QString &mode,
                                            const QStringList &arguments, const QString &workDir,
                                            int limitMs)
{
    QProcess child;
    child.setProgram(program);
    if (!workDir.isEmpty())
        child.setWorkingDirectory(workDir);
    // Only standard output is captured; the child's errors, such as a qFatal message, go straight
    // to this process's.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setArguments(QStringList{QStringLiteral("--child"), mode,
                                   QString::number(qint64(Clock::now().time_since_epoch().count()))}
                       + arguments);
    child.start();
    // On the time limit the child is killed and waited for before nothing is returned.
    if (!child.waitForFinished(limitMs)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    // For example, "12.5 3\n" gives the fields "12.5" and "3".
    return child.readAllStandardOutput().trimmed().split(' ');
}

Clock::time_point childStarted(char **argv)
{
    return Clock::time_point{Clock::duration(std::strtoll(argv[3], nullptr, 10))};
}

QStringList childArguments()
{
    return QCoreApplication::arguments().mid(4);
}

} // namespace bench
