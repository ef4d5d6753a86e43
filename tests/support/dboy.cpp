// A stand-in for the emulator on Windows. It writes the arguments the C runtime divided its
// command line into, each in UTF-8 and ended by a zero byte, to "runs\<process id>.args" beside
// the folder it lies in, and the window state it was started with to "<process id>.show"; the
// list is written under another name and renamed, so that a reader never sees half of it.

#include <windows.h>

#include <string>

static std::string utf8(const std::wstring &text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

static bool writeFile(const std::wstring &path, const std::string &bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr)
        && written == bytes.size();
    return CloseHandle(file) && ok;
}

int wmain(int argc, wchar_t **argv)
{
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    const std::wstring bin = self.substr(0, self.rfind(L'\\'));
    const std::wstring out = bin.substr(0, bin.rfind(L'\\')) + L"\\runs\\"
        + std::to_wstring(GetCurrentProcessId());

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int show = startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : -1;

    std::string list;
    for (int i = 1; i < argc; ++i)
        list += utf8(argv[i]) + '\0';
    if (!writeFile(out + L".show", std::to_string(show) + '\n') || !writeFile(out + L".part", list)
        || !MoveFileExW((out + L".part").c_str(), (out + L".args").c_str(), MOVEFILE_REPLACE_EXISTING))
        return 1;
    return 0;
}
