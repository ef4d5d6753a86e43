#pragma once

#include <host/os/Platform.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One reader serves the directory list and the file list of a window, so that the two share
// one read of a directory: choosing a directory, and setting Path and then Pattern, read it
// once instead of once for each list.

namespace host {

// The current time on the clock that file time stamps are kept with, in nanoseconds since
// 1970. Tests hand in their own, so that a directory they just wrote can count as settled.
using WallClock = std::function<qint64()>;
qint64 systemWallClock();

class DirectoryReader : public QObject {
    Q_OBJECT

public:
    explicit DirectoryReader(QObject *parent, WallClock clock = systemWallClock);

    // What the lists show: names only, hidden ones left out, sorted by name (see sortByName).
    // Each raises a run-time error naming the directory when it cannot be read.
    QStringList subdirectories(const QString &path);
    QStringList files(const QString &path, const QString &pattern);

    // How many times a directory has been read, for tests and the benchmark.
    int reads() const { return m_reads; }

private:
    struct Read {
        QString path;
        DirectoryStamp stamp;
        bool settled;
        QStringList files;       // sorted by name
        QStringList directories; // sorted by name
    };
    const Read &contents(const QString &path);
    bool settled(const DirectoryStamp &stamp) const;

    WallClock m_clock;
    std::optional<Read> m_last;
    bool m_forgetQueued = false;
    int m_reads = 0;
};

} // namespace host
