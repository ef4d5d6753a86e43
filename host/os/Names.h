#pragma once

// Names and paths as the system takes and gives them. Names.cpp holds what every system shares;
// Names_<system>.cpp how each system spells a name in bytes.

#include "Result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace host {

// The separator that paths are built with and scanned for: "/" here, "\" on Windows.
QString separator();

// How the file system compares names: exactly here, without regard to case on Windows, where
// "c:\roms" and "C:\ROMS" are one folder.
Qt::CaseSensitivity namesCase();

// File names are bytes. A name or path is carried in a QString decoded from UTF-8, each byte
// that is no part of a well-formed UTF-8 sequence held as the lone surrogate U+DC80..U+DCFF of
// the same low byte, so that encoding gives the very bytes back: two names that differ in their
// bytes stay two strings, and a path built from them reaches the system unchanged. Every call
// that hands a path to the system or takes a name from it goes through these two.
QString nameFromBytes(QByteArrayView bytes);
// The bytes of `name`. A surrogate that no decoding gives (unpaired, not U+DC80..U+DCFF) is
// written as UTF-8 would write its code point; `exact`, when given, is false then, and also
// when the bytes would decode to another string (escaped bytes that form a UTF-8 sequence).
QByteArray nameToBytes(const QString &name, bool *exact = nullptr);

// `name` as it can be shown and matched as text: each byte that was no UTF-8 as U+FFFD.
QString shownName(const QString &name);

// `name` as it stands inside the launcher's own words on screen: set apart as a directional
// isolate (U+2068 ... U+2069), so that whatever it holds (a right-to-left override, a letter of
// a right-to-left script) cannot reorder the words around it. Each line of the name is isolated
// on its own, as a line break ends every isolate, and isolates the name opens or closes without
// their pair are balanced inside it. Only for showing: the name's own text is what is used.
QString isolated(const QString &name);

// Record texts are stored as the bytes of file names are, so that any path the file system
// hands out round-trips byte for byte. `ok` is false when the text would not come back as it
// is.
QByteArray toRecordBytes(const QString &text, bool *ok);
QString fromRecordBytes(const QByteArray &bytes);

// A NUL ends a name for every system, which would take the part before it for the whole: a
// path or argument holding one names nothing. The failure, reported as `errorNumber`, that
// every call taking a path answers such a path with; none when the texts hold no NUL.
std::optional<Failure> refuseNul(const QString &text, int errorNumber);
std::optional<Failure> refuseNul(const QStringList &texts, int errorNumber);

} // namespace host
