#pragma once

#include <QString>

namespace host {

// Positions count from 1, in UTF-16 code units of QString.

// Position of the first `sought` at or after `start`, comparing code units exactly; 0 when
// there is none or `start` lies past the end.
qint64 InStr(qint64 start, const QString &text, const QString &sought);

// The characters of `text` from `start` to its end; empty when `start` lies past the end.
QString Mid(const QString &text, qint64 start);

} // namespace host
