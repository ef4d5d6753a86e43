#pragma once

// How a command line divides into arguments: by the rules of the C runtime of a Windows
// program, which the launcher also applies to the emulator options the user types.

#include <QString>
#include <QStringList>

namespace host {

// Divides a command line into arguments the way a Windows program divides its own: blanks
// (spaces, tabs, and line breaks, CR and LF, which that runtime leaves in an argument) separate,
// a pair of double quotes keeps blanks inside one argument, \" is a quote.
QStringList splitArguments(const QString &commandLine);

// The command line that splitArguments, and the C runtime of a Windows program, divide back
// into exactly `arguments`: blanks, quotes and trailing backslashes included.
QString joinArguments(const QStringList &arguments);

} // namespace host
