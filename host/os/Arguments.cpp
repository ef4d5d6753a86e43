#include "Arguments.h"

#include <algorithm>

namespace host {

namespace {

// A line break is a blank too: options pasted from several lines divide as they show, one
// line's end between two arguments, never inside one.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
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
                   return isBlank(c) || c == QLatin1Char('\v') || c == QLatin1Char('"');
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
