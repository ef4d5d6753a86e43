#include "Names.h"

// Names on Windows: UTF-16, which QString holds as it is; record texts in the ANSI code page.

#include "Windows_p.h"

#include <QStringDecoder>

#include <windows.h>

namespace host {

using win::wide;

QString separator()
{
    return QStringLiteral("\\");
}

Qt::CaseSensitivity namesCase()
{
    return Qt::CaseInsensitive;
}

// Windows hands out names as UTF-16, which QString holds as they are; the bytes of a name are
// its UTF-8, and only a lone surrogate (which NTFS allows) has no exact bytes.
QString nameFromBytes(QByteArrayView bytes)
{
    // A leading byte order mark is part of the name, not a mark to drop; bytes cut short at the
    // end read as a replacement character, as any other invalid bytes do.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return utf8.decode(bytes);
}

QByteArray nameToBytes(const QString &name, bool *exact)
{
    if (exact)
        *exact = shownName(name) == name;
    return name.toUtf8();
}

// The ANSI code page is the system's 8-bit encoding. A character it lacks would be written as
// "?" or as a look-alike ("a" for "ā"), so only a text that decodes back to itself is ok.
QByteArray toRecordBytes(const QString &text, bool *ok)
{
    *ok = true;
    if (text.isEmpty())
        return QByteArray();
    const int length = WideCharToMultiByte(CP_ACP, 0, wide(text), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, 0, wide(text), int(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    *ok = length > 0 && fromRecordBytes(bytes) == text;
    return bytes;
}

QString fromRecordBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), length);
    return text;
}

} // namespace host
