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

} // namespace host
