#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What the directory and file lists show of a directory: names only, hidden ones left out,
// sorted by name without regard to case.

namespace host {

// Raises a run-time error naming the directory when it cannot be read.
QStringList listSubdirectories(const QString &path);
QStringList listFiles(const QString &path, const QString &pattern);

// While one lives, the directory and the file list share one read of a directory: choosing a
// directory, and setting Path and then Pattern, read it once instead of once for each list.
// The read is used again only while the directory is provably unchanged and for at most a
// second; it is forgotten when the outermost scope ends. Each event the user causes runs in
// one (see RunEvent).
class DirectoryReadScope {
public:
    DirectoryReadScope();
    ~DirectoryReadScope();
    DirectoryReadScope(const DirectoryReadScope &) = delete;
    DirectoryReadScope &operator=(const DirectoryReadScope &) = delete;
};

// A file pattern such as "*.gb", matched without regard to case. "*.*" matches every name, as
// it does on Windows; several patterns may be given, divided by ";".
class NamePattern {
public:
    explicit NamePattern(const QString &pattern);
    bool matches(const QString &name) const;
    bool matchesAll() const { return m_all; }

private:
    QList<QString> m_suffixes; // "*.gb" and the like, matched without a regular expression
    QList<QRegularExpression> m_wildcards;
    bool m_all = false;
};

// The order of the lists: by the case-folded names, and names that fold alike by their own
// code units, so that the order never depends on the order the directory gave them in.
bool nameLess(const QString &a, const QString &b);
void sortByName(QStringList &names);

} // namespace host
