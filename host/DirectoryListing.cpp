/*
 * Lists a directory's subdirectories or files by name for the directory and file lists. An empty
 * path or a failed readDirectory becomes a RuntimeError. File names are kept only when a
 * NamePattern matches them. A NamePattern splits a ";"-separated pattern three ways: a match-all
 * flag, plain suffixes compared directly, and case-insensitive wildcard expressions. Both lists
 * come back sorted by case-folded name.
 */
#include "DirectoryListing.h"

#include "Platform.h"
#include "RuntimeError.h"

#include <algorithm>
#include <vector>

namespace host {

namespace {

DirectoryEntries read(const QString &path, bool files, bool directories)
{
    DirectoryEntries entries;
    int number = 0;
    QString reason;
    // An empty path is refused before readDirectory sees it, with PathNotFound.
    if (path.isEmpty())
        throw RuntimeError(err::PathNotFound, QStringLiteral("Path not found: no directory was given"));
    // readDirectory sets number to the error code the RuntimeError carries.
    if (!readDirectory(path, files, directories, &entries, &number, &reason))
        throw RuntimeError(number, QStringLiteral("Cannot read the directory \"%1\": %2").arg(path, reason));
    return entries;
}

// Example: "*.gb" is a plain suffix, stored as ".gb"; "*.g?" and "*.*gb" fail this test and become
// regular expressions.
bool isPlainSuffixPattern(const QString &pattern)
{
    return pattern.startsWith(QLatin1Char('*')) && pattern.size() > 1
        && !pattern.mid(1).contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?'))
        && !pattern.contains(QLatin1Char('['));
}

} // namespace

NamePattern::NamePattern(const QString &pattern)
{
    for (const QString &part : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        // A "*" or "*.*" anywhere in the list makes every name match, as in "*.gb;*.*".
        if (p == QLatin1String("*") || p == QLatin1String("*.*"))
            m_all = true;
        else if (isPlainSuffixPattern(p))
            m_suffixes.append(p.mid(1));
        else
            m_wildcards.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                                  QRegularExpression::CaseInsensitiveOption));
    }
}

bool NamePattern::matches(const QString &name) const
{
    if (m_all)
        return true;
    for (const QString &suffix : m_suffixes)
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    for (const QRegularExpression &wildcard : m_wildcards)
        if (wildcard.match(name).hasMatch())
            return true;
    return false;
}

void sortByName(QStringList &names)
{
    // Folding each name once is far cheaper than folding on every comparison.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(names.size());
    for (QString &name : names)
        keyed.emplace_back(name.toCaseFolded(), std::move(name));
    // Pairs compare by folded name first, and names that fold alike fall back to their own text,
    // so the order is fixed.
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    names.reserve(qsizetype(keyed.size()));
    for (auto &entry : keyed)
        names.append(std::move(entry.second));
}

QStringList listSubdirectories(const QString &path)
{
    QStringList names = read(path, false, true).directories;
    sortByName(names);
    return names;
}

QStringList listFiles(const QString &path, const QString &pattern)
{
    const NamePattern match(pattern);
    QStringList names = read(path, true, false).files;
    // Filtering comes before sorting, so only the kept names are folded.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString &name) { return !match.matches(name); }),
                names.end());
    sortByName(names);
    return names;
}

} // namespace host
