#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One reader serves the directory list and the file list of a window, so that the two share
// one read of a directory: choosing a directory, and setting Path and then Pattern, read it
// once instead of once for each list.

namespace host {

class DirectoryReader : public QObject {
    Q_OBJECT

public:
    explicit DirectoryReader(QObject *parent);

    // What the lists show: names only, hidden ones left out, sorted by name (see sortByName).
    // Each raises a run-time error naming the directory when it cannot be read.
    QStringList subdirectories(const QString &path);
    QStringList files(const QString &path, const QString &pattern);

    // How many times a directory has been read, for tests and the benchmark.
    int reads() const { return m_reads; }

private:
    struct Read {
        QString path;
        QStringList files;       // in the order read until every name is asked for
        QStringList directories; // sorted by name
        int errorNumber;
        QString error; // why it failed; empty when it did not
        bool filesSorted = false;
        // The files last asked for, sorted, so that setting Path and then the same Pattern
        // sorts them once.
        std::optional<QString> shownPattern = {};
        QStringList shown = {};
    };
    Read &contents(const QString &path);

    std::optional<Read> m_last;
    bool m_forgetQueued = false;
    int m_reads = 0;
};

} // namespace host
