#include "Shell.h"

#include <host/os/Platform.h>
#include "RuntimeError.h"

namespace host {

void Shell(const QString &program, const QStringList &arguments, int windowStyle)
{
    QString reason;
    if (!startDetached(program, arguments, windowStyle, &reason))
        throw RuntimeError(err::FileNotFound,
                           QStringLiteral("Cannot start \"%1\": %2").arg(program, reason));
}

QStringList SplitArguments(const QString &commandLine)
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
        if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !quoted) {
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

} // namespace host
