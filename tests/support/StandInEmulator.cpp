#include "StandInEmulator.h"

#include <QDirIterator>
#include <QFile>

namespace testing {

StandInEmulator::~StandInEmulator()
{
    qputenv("PATH", m_previousPath);
}

QList<QStringList> StandInEmulator::runs() const
{
    QList<QStringList> found;
    QDirIterator it(m_runs, {QStringLiteral("*.args")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        arguments.removeLast(); // after the last line's end
        found.append(arguments);
    }
    return found;
}

QList<int> StandInEmulator::showCommands() const
{
    QList<int> found;
    QDirIterator it(m_runs, {QStringLiteral("*.show")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            found.append(file.readAll().trimmed().toInt());
    }
    return found;
}

} // namespace testing
