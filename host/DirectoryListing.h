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

// A file pattern such as "*.gb", matched without regard to case. "*.*" matches every name, as
// it does on Windows; several patterns may be given, divided by ";".
class NamePattern {
public:
    explicit NamePattern(const QString &pattern);
    bool matches(const QString &name) const;

private:
    QList<QString> m_suffixes; // "*.gb" and the like, matched without a regular expression
    QList<QRegularExpression> m_wildcards;
    bool m_all = false;
};

void sortByName(QStringList &names);

} // namespace host
