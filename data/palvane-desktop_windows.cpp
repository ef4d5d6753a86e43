// What the Start menu entry runs on Windows, as the menu entry runs palvane-desktop on Linux.
// palvane.exe keeps Gameboy.INI in its current directory, and a menu start would otherwise run
// it in a folder the user cannot write or one that every user shares, so this starts it in the
// user's own %LOCALAPPDATA%\Palvane, made when it is missing. It needs nothing but the system.

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace {

int fail(const std::wstring &what)
{
    const DWORD code = GetLastError();
    wchar_t *reason = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&reason), 0, nullptr);
    const std::wstring text = what + L"\n\n" + (reason ? reason : L"");
    if (reason)
        LocalFree(reason);
    MessageBoxW(nullptr, text.c_str(), L"Palvane", MB_OK | MB_ICONERROR);
    return 1;
}

// This program's own path, however long.
std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show)
{
    PWSTR base = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base)))
        return fail(L"Cannot find your local application data folder.");
    const std::wstring folder = std::wstring(base) + L"\\Palvane";
    CoTaskMemFree(base);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(L"Cannot make the folder " + folder + L".");

    const std::wstring self = ownPath();
    const std::size_t end = self.find_last_of(L'\\');
    if (end == std::wstring::npos)
        return fail(L"Cannot find where Palvane is installed.");
    const std::wstring program = self.substr(0, end + 1) + L"palvane.exe";
    // No Windows path holds a double quote, so quoting it is enough.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(show);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process))
        return fail(L"Cannot start " + program + L".");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
