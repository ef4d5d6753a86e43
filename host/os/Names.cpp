#include "Names.h"

#include <algorithm>

namespace host {

QString shownName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

namespace {

bool holdsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

} // namespace

std::optional<Failure> refuseNul(const QStringList &texts, int errorNumber)
{
    if (std::none_of(texts.cbegin(), texts.cend(), holdsNul))
        return std::nullopt;
    return Failure{errorNumber, QStringLiteral("it holds a NUL byte, which no name can hold")};
}

std::optional<Failure> refuseNul(const QString &text, int errorNumber)
{
    return refuseNul(QStringList{text}, errorNumber);
}

} // namespace host
