#include "NamePattern.h"

#include <host/os/Names.h>

namespace host {

namespace {

// QString::endsWith without regard to case, with ASCII folded inline: the general comparison
// looks every character up in Unicode's tables, which is most of the cost of matching "*.gb"
// against a directory of ROMs. `folded` is `suffix` with ASCII in lower case.
bool endsWithFolded(QStringView name, const QString &suffix, const QString &folded)
{
    const qsizetype length = folded.size();
    if (name.size() < length)
        return false;
    const QChar *tail = name.constData() + (name.size() - length);
    const QChar *wanted = folded.constData();
    // From the last character: names that do not match mostly differ there.
    for (qsizetype i = length - 1; i >= 0; --i) {
        const char16_t a = tail[i].unicode();
        const char16_t b = wanted[i].unicode();
        // Outside ASCII a character may fold to an ASCII one (the Kelvin sign to "k").
        if (a >= 0x80 || b >= 0x80)
            return name.endsWith(suffix, Qt::CaseInsensitive);
        if ((a >= u'A' && a <= u'Z' ? a + 32 : a) != b)
            return false;
    }
    return true;
}

QString asciiLowered(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return lowered;
}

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
        if (p == QLatin1String("*") || p == QLatin1String("*.*"))
            m_all = true;
        else if (isPlainSuffixPattern(p))
            m_suffixes.append({p.mid(1), asciiLowered(p.mid(1))});
        else
            m_wildcards.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                                  QRegularExpression::CaseInsensitiveOption));
    }
}

bool NamePattern::matches(QStringView name) const
{
    if (m_all)
        return true;
    for (const Suffix &suffix : m_suffixes)
        if (endsWithFolded(name, suffix.text, suffix.folded))
            return true;
    // A regular expression matches nothing in a name that holds bytes that were no UTF-8.
    for (const QRegularExpression &wildcard : m_wildcards)
        if (wildcard.match(shownName(name.toString())).hasMatch())
            return true;
    return false;
}

} // namespace host
