#pragma once

// A NUL ends a name for every system, which would take the part before it for the whole: a
// path or argument holding one names nothing, and is refused with this reason.

#include <QString>

namespace host {

inline bool holdsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

inline QString nulReason()
{
    return QStringLiteral("it holds a NUL byte, which no name can hold");
}

} // namespace host
