#include "Windows_p.h"

// The paths that reach the system. A path in its plain form is rewritten by Windows before it is
// used: a name's trailing dots and blanks are dropped, "con" or "nul.gb" name devices, and
// nothing longer than MAX_PATH is found unless the executable says otherwise. In the "\\?\" form
// the path reaches the file system as it is, so the launcher builds that form itself from the
// path the user sees, doing only what the system's rewriting does that a name needs: making it
// absolute, reading "/" as "\", and taking "." and ".." as the folders they stand for.

#include "Files.h"

#include <QStringList>

#include <iterator>

namespace host::win {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// "\\?\..." and "\\.\..." already name what the system is to open: a device, a named pipe, or
// a path in the form built here.
bool isDevicePath(const QString &path)
{
    return path.size() >= 4 && isSeparator(path.at(0)) && isSeparator(path.at(1))
        && (path.at(2) == QLatin1Char('?') || path.at(2) == QLatin1Char('.')) && isSeparator(path.at(3));
}

bool startsWithDrive(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
        && path.at(0).unicode() < 128;
}

// The current folder of `drive` ("C:"), as the system keeps one for each drive.
QString currentFolderOfDrive(const QString &drive)
{
    wchar_t buffer[32768];
    const DWORD length = GetFullPathNameW(wide(drive), DWORD(std::size(buffer)), buffer, nullptr);
    if (length == 0 || length >= std::size(buffer))
        return drive + QLatin1Char('\\');
    return QString::fromWCharArray(buffer, int(length));
}

// "\\server\share" or "C:" of an absolute path; empty for a UNC path without its share.
QString rootOf(const QString &path)
{
    if (startsWithDrive(path))
        return path.left(2);
    const qsizetype serverEnd = path.indexOf(QLatin1Char('\\'), 2);
    if (serverEnd <= 2)
        return QString();
    const qsizetype shareEnd = path.indexOf(QLatin1Char('\\'), serverEnd + 1);
    if (shareEnd == serverEnd + 1)
        return QString();
    return shareEnd < 0 ? path : path.left(shareEnd);
}

} // namespace

QString systemPath(const QString &path)
{
    if (path.isEmpty() || isDevicePath(path))
        return path;
    QString full = path;
    full.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (startsWithDrive(full)) {
        if (full.size() == 2 || full.at(2) != QLatin1Char('\\')) // "C:roms": in C:'s current folder
            full = currentFolderOfDrive(full.left(2)) + QLatin1Char('\\') + full.mid(2);
    } else if (!full.startsWith(QLatin1String("\\\\"))) {
        const Result<QString> current = currentDirectory();
        if (!current)
            return path;
        full = full.startsWith(QLatin1Char('\\')) ? rootOf(*current) + full
                                                   : *current + QLatin1Char('\\') + full;
    }

    const QString root = rootOf(full);
    if (root.isEmpty())
        return path; // "\\server" alone: nothing the system can open either way
    QStringList names;
    for (const QStringView name : QStringView(full).mid(root.size()).split(QLatin1Char('\\'))) {
        if (name.isEmpty() || name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names.append(name.toString());
    }
    const QString prefix = startsWithDrive(root) ? QStringLiteral("\\\\?\\") + root
                                                 : QStringLiteral("\\\\?\\UNC\\") + root.mid(2);
    return prefix + QLatin1Char('\\') + names.join(QLatin1Char('\\'));
}

} // namespace host::win
