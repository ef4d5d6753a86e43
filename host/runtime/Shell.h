#pragma once

#include <QString>
#include <QStringList>

namespace host {

constexpr int vbMaximizedFocus = 3;

// Starts `program`, found on PATH, with `arguments` as they are, and returns at once without
// waiting for it. Nothing passes through a shell interpreter. Raises the "file not found" error
// when the program cannot be started.
void Shell(const QString &program, const QStringList &arguments, int windowStyle);

// Divides a command line into arguments the way a Windows program divides its own: blanks
// separate, a pair of double quotes keeps blanks inside one argument, \" is a quote.
QStringList SplitArguments(const QString &commandLine);

// The command line that SplitArguments, and the C runtime of a Windows program, divide back
// into exactly `arguments`: blanks, quotes and trailing backslashes included.
QString JoinArguments(const QStringList &arguments);

} // namespace host
