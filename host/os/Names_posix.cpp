#include "Names.h"

// Names in bytes on a POSIX system: UTF-8, each byte that is none held as an escape of its own.

#include <QStringDecoder>

#include <algorithm>

namespace host {

QString separator()
{
    return QStringLiteral("/");
}

Qt::CaseSensitivity namesCase()
{
    return Qt::CaseSensitive;
}

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + a byte from 0x80 to 0xFF

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0: no overlong forms,
// no surrogates, nothing past U+10FFFF.
qsizetype sequenceLength(const uchar *at, const uchar *end)
{
    const uchar lead = *at;
    qsizetype length = 0;
    uchar low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - at < length || at[1] < low || at[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if ((at[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

void appendUtf8(QByteArray &bytes, char32_t code)
{
    if (code < 0x80) {
        bytes += char(code);
    } else if (code < 0x800) {
        bytes += char(0xC0 | code >> 6);
        bytes += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += char(0xE0 | code >> 12);
        bytes += char(0x80 | (code >> 6 & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    } else {
        bytes += char(0xF0 | code >> 18);
        bytes += char(0x80 | (code >> 12 & 0x3F));
        bytes += char(0x80 | (code >> 6 & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    }
}

// Well-formed UTF-8, decoded whole: a byte order mark at the start is part of the name, not a
// mark to skip.
QString decodeUtf8(const uchar *from, const uchar *to)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(from, to - from));
}

} // namespace

QString nameFromBytes(QByteArrayView bytes)
{
    // Nearly every name is ASCII, which decodes several times faster as Latin-1, or else
    // UTF-8 throughout.
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *end = begin + bytes.size();
    if (std::all_of(begin, end, [](uchar b) { return b < 0x80; }))
        return QString::fromLatin1(bytes);
    QString name;
    name.reserve(bytes.size());
    const uchar *run = begin; // the start of the well-formed bytes not yet decoded
    for (const uchar *at = begin; at < end;) {
        const qsizetype length = *at < 0x80 ? 1 : sequenceLength(at, end);
        if (length > 0) {
            at += length;
            continue;
        }
        name += decodeUtf8(run, at);
        name += QChar(char16_t(EscapeBase + *at));
        run = ++at;
    }
    name += decodeUtf8(run, end);
    return name;
}

QByteArray nameToBytes(const QString &name, bool *exact)
{
    const qsizetype size = name.size();
    const QChar *units = name.constData();
    if (std::none_of(units, units + size, [](QChar c) { return c.isSurrogate(); })) {
        if (exact)
            *exact = true;
        return name.toUtf8();
    }
    QByteArray bytes;
    bytes.reserve(size * 3);
    bool escaped = false;
    bool foreign = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, units[i + 1].unicode()));
            ++i;
        } else if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            bytes += char(unit - EscapeBase);
            escaped = true;
        } else {
            appendUtf8(bytes, unit);
            foreign = foreign || QChar::isSurrogate(unit);
        }
    }
    if (exact)
        *exact = !foreign && (!escaped || nameFromBytes(bytes) == name);
    return bytes;
}

QByteArray toRecordBytes(const QString &text, bool *ok)
{
    return nameToBytes(text, ok);
}

QString fromRecordBytes(const QByteArray &bytes)
{
    return nameFromBytes(bytes);
}

} // namespace host
