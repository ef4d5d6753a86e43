/*
 * Implements InStr and Mid over QString with 1-based positions, rejecting starts below 1.
 */
#include "Text.h"

#include "RuntimeError.h"

namespace host {

static void requirePosition(qint64 start, const char *function)
{
    // Zero and negative starts raise InvalidCall naming the function.
    if (start < 1)
        throw RuntimeError(err::InvalidCall,
                           QStringLiteral("%1: start position %2 is not 1 or more")
                               .arg(QLatin1String(function))
                               .arg(start));
}

qint64 InStr(qint64 start, const QString &text, const QString &sought)
{
    requirePosition(start, "InStr");
    if (start > text.size())
        return 0;
    // Converts to QString's 0-based index: InStr(2, "abcb", "b") searches from index 1, finds 1,
    // returns 2.
    const qsizetype found = text.indexOf(sought, start - 1, Qt::CaseSensitive);
    return found < 0 ? 0 : found + 1;
}

QString Mid(const QString &text, qint64 start)
{
    requirePosition(start, "Mid");
    if (start > text.size())
        return QString();
    return text.mid(start - 1);
}

} // namespace host
