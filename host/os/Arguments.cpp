#include "Arguments.h"

#include <algorithm>

namespace host {

namespace {

// What looks like a blank divides as one, since the options box cannot show the difference:
// every line break (LF, VT, FF, CR, NEL, U+2028, U+2029), so that options pasted from several
// lines divide as they show, one line's end between two arguments, never inside one; the
// separators 0x1C-0x1F, which the box shows as blanks and which are made to separate; and
// every space of Unicode (NBSP, U+1680, U+2000-U+200A, U+202F, U+205F, U+3000), which a page
// or a word processor pastes where a space was meant. Quotes keep any of them in an argument.
bool isBlank(QChar c)
{
    const char16_t code = c.unicode();
    if (code == u'\t' || (code >= 0x0A && code <= 0x0D) || (code >= 0x1C && code <= 0x1F) || code == 0x85)
        return true;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList splitArguments(const QString &commandLine)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    qsizetype backslashes = 0;
    for (const QChar c : commandLine) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            inArgument = true;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // 2n backslashes and a quote: n backslashes, and the quote toggles quoting;
            // 2n+1: n backslashes and a literal quote.
            current += QString(backslashes / 2, QLatin1Char('\\'));
            if (backslashes % 2)
                current += c;
            else
                quoted = !quoted;
            backslashes = 0;
            inArgument = true;
            continue;
        }
        current += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        if (isBlank(c) && !quoted) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        current += c;
        inArgument = true;
    }
    current += QString(backslashes, QLatin1Char('\\'));
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString joinArguments(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments) {
        const bool plain = !argument.isEmpty()
            && std::none_of(argument.cbegin(), argument.cend(), [](QChar c) {
                   return isBlank(c) || c == QLatin1Char('"');
               });
        if (plain) {
            quoted.append(argument); // backslashes are literal where no quote follows them
            continue;
        }
        QString out = QStringLiteral("\"");
        qsizetype backslashes = 0;
        for (const QChar c : argument) {
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled and the quote escaped; elsewhere they
            // stand as they are.
            if (c == QLatin1Char('"'))
                out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            else
                out += QString(backslashes, QLatin1Char('\\'));
            backslashes = 0;
            out += c;
        }
        // Doubled, so that the closing quote is not escaped.
        out += QString(backslashes * 2, QLatin1Char('\\'));
        out += QLatin1Char('"');
        quoted.append(out);
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace host
