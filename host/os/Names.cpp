/*
 * Makes names safe to show. shownName replaces each lone surrogate, refuseNul turns a NUL in any
 * text into a failure, and isolated wraps every line of a name in a balanced directional isolate.
 */
#include "Names.h"

#include <algorithm>

namespace host {

QString shownName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // A well-formed surrogate pair is one character and is skipped whole; only a lone half
        // becomes U+FFFD.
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
    // A single NUL anywhere in any of the texts fails all of them.
    if (std::none_of(texts.cbegin(), texts.cend(), holdsNul))
        return std::nullopt;
    return Failure{errorNumber, QStringLiteral("it holds a NUL byte, which no name can hold")};
}

std::optional<Failure> refuseNul(const QString &text, int errorNumber)
{
    return refuseNul(QStringList{text}, errorNumber);
}

namespace {

constexpr char16_t LeftToRightIsolate = 0x2066;
constexpr char16_t RightToLeftIsolate = 0x2067;
constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;

// The characters that end a paragraph for the bidirectional algorithm.
bool endsParagraph(char16_t c)
{
    return c == u'\n' || c == u'\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

void appendIsolatedLine(QString &out, QStringView line)
{
    qsizetype open = 0;     // isolates the line opens and has not closed yet
    // Example: a line "a", PDI, "b" has one stray closing, so it becomes FSI FSI a PDI b PDI, and
    // the extra FSI absorbs the stray closing.
    qsizetype stray = 0;    // closings with no opening of the line's own before them
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == LeftToRightIsolate || u == RightToLeftIsolate || u == FirstStrongIsolate)
            ++open;
        else if (u == PopDirectionalIsolate && open > 0)
            --open;
        else if (u == PopDirectionalIsolate)
            ++stray;
    }
    out += QChar(FirstStrongIsolate);
    out += QString(stray, QChar(FirstStrongIsolate)); // what a stray closing closes
    out += line;
    out += QString(open, QChar(PopDirectionalIsolate));
    out += QChar(PopDirectionalIsolate);
}

} // namespace

QString isolated(const QString &name)
{
    QString out;
    out.reserve(name.size() + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!endsParagraph(name.at(i).unicode()))
            continue;
        // Each paragraph end stays outside the isolates, e.g. "ab\ncd" becomes FSI ab PDI,
        // newline, FSI cd PDI.
        appendIsolatedLine(out, QStringView(name).sliced(start, i - start));
        out += name.at(i);
        start = i + 1;
    }
    // The last line, even an empty one, is wrapped too, so an empty name gives FSI PDI.
    appendIsolatedLine(out, QStringView(name).sliced(start));
    return out;
}

} // namespace host
