#include "Programs.h"

// Starting a program on Windows: found where Windows itself looks for one, with the extensions
// of PATHEXT, and started with CreateProcess on a command line that divides back into exactly
// its arguments.

#include "Arguments.h"
#include "ErrorNumbers.h"
#include "Files.h"
#include "Names.h"
#include "Windows_p.h"

#include <algorithm>
#include <string>
#include <utility>
#include <windows.h>

namespace host {

using win::lastErrorText;
using win::systemPath;
using win::wide;

namespace {

// The folders of PATH, as the system's own search reads them: ";" between them, quotes around
// any that hold a ";".
QStringList searchPath()
{
    QStringList folders;
    QString current;
    bool quoted = false;
    for (const QChar c : qEnvironmentVariable("PATH")) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted)
            folders.append(std::exchange(current, QString()));
        else
            current += c;
    }
    folders.append(current);
    folders.removeAll(QString());
    return folders;
}

QStringList executableExtensions()
{
    QStringList extensions =
        qEnvironmentVariable("PATHEXT").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (extensions.isEmpty())
        extensions = {QStringLiteral(".COM"), QStringLiteral(".EXE"), QStringLiteral(".BAT"),
                      QStringLiteral(".CMD")};
    return extensions;
}

// Only programs are started directly. A script (a .bat, .cmd or anything else that PATHEXT
// names) runs through its interpreter, which reads the ROM path again by rules of its own,
// where "&" or "%" in a file name would do more than name a file.
bool isProgram(const QString &file)
{
    return file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
        || file.endsWith(QLatin1String(".com"), Qt::CaseInsensitive);
}

bool isFile(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(wide(systemPath(path)));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

QString folderOf(const QString &file)
{
    return file.left(std::max<qsizetype>(file.lastIndexOf(QLatin1Char('\\')), 0));
}

QString launcherFolder()
{
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return folderOf(QString::fromStdWString(self));
}

QString systemFolder(UINT (*get)(LPWSTR, UINT))
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = get(folder, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? QString::fromWCharArray(folder, int(length)) : QString();
}

// A group of folders that a program name without a path is looked for in, and how the message
// that nothing was found there names them.
struct SearchedPlace {
    QStringList folders;
    QString named;
};

// Folders as the launcher's words show them, each set apart from the words around it.
QString shownList(const QStringList &folders)
{
    QStringList shown;
    for (const QString &folder : folders)
        shown.append(isolated(folder));
    return shown.join(QStringLiteral(", "));
}

// Where Windows itself looks for a program named without a path, in its order: the folder of
// the program that starts it (where the portable launcher's user puts the emulator), the current
// folder (the one the launcher was started in, which it never leaves) unless the system is
// told not to, the system folders, and PATH.
QList<SearchedPlace> programSearchOrder()
{
    QList<SearchedPlace> places;
    const QString launcher = launcherFolder();
    places.append({{launcher}, QStringLiteral("the launcher's folder (%1)").arg(isolated(launcher))});
    if (qEnvironmentVariableIsEmpty("NoDefaultCurrentDirectoryInExePath")) {
        if (const Result<QString> start = currentDirectory())
            places.append({{*start}, QStringLiteral("the folder it was started in (%1)").arg(isolated(*start))});
    }
    const QString windows = systemFolder(GetWindowsDirectoryW);
    QStringList system = {systemFolder(GetSystemDirectoryW)};
    if (!windows.isEmpty())
        system << windows + QStringLiteral("\\System") << windows;
    system.removeAll(QString());
    places.append({system, QStringLiteral("the system folders (%1)").arg(shownList(system))});
    places.append({searchPath(), QStringLiteral("PATH")});
    return places;
}

QString joined(const QList<SearchedPlace> &places)
{
    QStringList names;
    for (const SearchedPlace &place : places)
        names.append(place.named);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or on ") + last;
}

// The program to start for `program`, with its path as the user would write it.
Result<QString> findProgram(const QString &program)
{
    const QStringList extensions = executableExtensions();
    const bool hasExtension = std::any_of(extensions.cbegin(), extensions.cend(), [&](const QString &e) {
        return program.endsWith(e, Qt::CaseInsensitive);
    });
    const QList<SearchedPlace> places = programSearchOrder();
    QString withoutExtension;
    for (const SearchedPlace &place : places) {
        for (QString folder : place.folders) {
            folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
            const QString base = (folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\')) + program;
            QStringList candidates;
            if (hasExtension)
                candidates.append(base);
            for (const QString &extension : extensions)
                candidates.append(base + extension);
            for (const QString &candidate : candidates) {
                if (!isFile(candidate))
                    continue;
                if (!isProgram(candidate))
                    return Failure{err::FileNotFound, QStringLiteral("%1 is a script, not a program; scripts are not "
                                                                     "started, so that no interpreter re-reads the "
                                                                     "ROM path").arg(isolated(candidate))};
                return candidate;
            }
            if (withoutExtension.isEmpty() && isFile(base))
                withoutExtension = base;
        }
    }
    if (!withoutExtension.isEmpty())
        return Failure{err::FileNotFound, QStringLiteral("%1 cannot be executed: it has none of the "
                                                         "executable extensions of PATHEXT").arg(isolated(withoutExtension))};
    return Failure{err::FileNotFound, QStringLiteral("it was not found in %1").arg(joined(places))};
}

WORD showCommandFor(WindowStyle style)
{
    return style == WindowStyle::MaximizedWithFocus ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}
} // namespace

Result<> sys::startDetached(const QString &program, const QStringList &arguments, WindowStyle style)
{
    const Result<QString> found = findProgram(program);
    if (!found)
        return found.failure();
    // The program divides this line by the C runtime's rules; joinArguments writes it so that
    // blanks, quotes and trailing backslashes in an argument arrive as they were.
    QString commandLine = joinArguments(QStringList{*found} + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommandFor(style);
    PROCESS_INFORMATION process = {};
    // The emulator is a window of its own: it gets no console and none of our handles.
    if (!CreateProcessW(wide(systemPath(*found)), reinterpret_cast<wchar_t *>(commandLine.data()), nullptr,
                        nullptr, FALSE, DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup, &process))
        return Failure{err::FileNotFound, lastErrorText(GetLastError())};
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

} // namespace host
