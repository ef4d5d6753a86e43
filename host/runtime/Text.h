#pragma once

#include <QString>

namespace host {

// Positions count from 1, in UTF-16 code units of QString.

// Position of the first `sought` at or after `start`, comparing code units exactly; 0 when
// there is none or `start` lies past the end.
qint64 InStr(qint64 start, const QString &text, const QString &sought);

// The characters of `text` from `start` to its end; empty when `start` lies past the end.
QString Mid(const QString &text, qint64 start);

// `name` as it stands inside the launcher's own words on screen: set apart as a directional
// isolate (U+2068 ... U+2069), so that whatever it holds (a right-to-left override, a letter of
// a right-to-left script) cannot reorder the words around it. Each line of the name is isolated
// on its own, as a line break ends every isolate, and isolates the name opens or closes without
// their pair are balanced inside it. Only for showing: the name's own text is what is used.
QString isolated(const QString &name);

} // namespace host
