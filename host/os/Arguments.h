#pragma once

// How a command line divides into arguments: by the rules of the C runtime of a Windows
// program, which the launcher also applies to the emulator options the user types.

#include <QString>
#include <QStringList>

namespace host {

// Divides a command line into arguments the way a Windows program divides its own: blanks
// separate, a pair of double quotes keeps blanks inside one argument, \" is a quote. Blanks
// are spaces and tabs, as there, and also what that runtime leaves in an argument though it
// looks like a blank: every line break, the separators 0x1C-0x1F and Unicode's other spaces.
QStringList splitArguments(const QString &commandLine);

// The command line that splitArguments, and the C runtime of a Windows program, divide back
// into exactly `arguments`: blanks, quotes and trailing backslashes included.
QString joinArguments(const QStringList &arguments);

} // namespace host
