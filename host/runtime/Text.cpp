#include "Text.h"

#include "RuntimeError.h"

namespace host {

static void requirePosition(qint64 start, const char *function)
{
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
        appendIsolatedLine(out, QStringView(name).sliced(start, i - start));
        out += name.at(i);
        start = i + 1;
    }
    appendIsolatedLine(out, QStringView(name).sliced(start));
    return out;
}

} // namespace host
