#pragma once

#include <QString>
#include <QStringList>

namespace host {

constexpr int vbMaximizedFocus = 3;

// The run-time's Shell, named as the design names it, starts a program directly: no shell runs.
// Starts `program`, found on PATH, with `arguments` as they are, and returns at once without
// waiting for it. Raises the "file not found" error when the program cannot be started.
void Shell(const QString &program, const QStringList &arguments, int windowStyle);

} // namespace host
