#pragma once

#include <QString>
#include <QStringList>

namespace host {

constexpr int vbMaximizedFocus = 3;

// Starts `program`, found on PATH, with `arguments` as they are, and returns at once without
// waiting for it. Nothing passes through a shell interpreter. Raises the "file not found" error
// when the program cannot be started.
void Shell(const QString &program, const QStringList &arguments, int windowStyle);

} // namespace host
