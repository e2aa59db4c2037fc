/*
 * Launches the system's cmd.exe without a window on a ready-made command line and returns once the
 * process exists. An empty result means it started; a Failure holds the Windows error code and its
 * text. How the script fares afterwards is not observed.
 */
#include "core/update/installer/win32/detached_process.h"

#include <windows.h>

#include <vector>

namespace app::installer {
namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// The system allocates the text, hence LocalFree. Its messages end in a line break, which is
// stripped so that the text fits into a sentence; a code without a message, say 12345, becomes
// "error 12345".
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0 && text) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    }
    if (text) LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace

std::optional<DetachedProcess::Failure> DetachedProcess::startCommandInterpreter(const std::string& commandLine) {
    // The interpreter from the system folder by full path: never a cmd.exe found in the current
    // or the program's folder.
    wchar_t systemFolder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(systemFolder, MAX_PATH);
    // A complete path is reported without its terminator, so its length stays below MAX_PATH. A
    // larger value is the size that would have been needed.
    if (length == 0 || length >= MAX_PATH) {
        const DWORD code = GetLastError();
        return Failure{code, systemMessage(code)};
    }
    const std::wstring interpreter = std::wstring(systemFolder, length) + L"\\cmd.exe";
    std::wstring line = wide(commandLine);
    // CreateProcessW may write into its command line, so it gets a modifiable, terminated copy.
    std::vector<wchar_t> mutableLine(line.begin(), line.end());
    mutableLine.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Out of our job when it allows that, so that the script outlives this process.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    BOOL started = CreateProcessW(interpreter.c_str(), mutableLine.data(), nullptr, nullptr, FALSE,
                                  flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &process);
    // A job that forbids breaking away refuses with access denied; the script then starts inside
    // the job. Any other error is final.
    if (!started && GetLastError() == ERROR_ACCESS_DENIED) {
        started = CreateProcessW(interpreter.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                                 nullptr, &startup, &process);
    }
    if (!started) {
        const DWORD code = GetLastError();
        return Failure{code, systemMessage(code)};
    }
    // Closing the handles does not end the process; it only gives up this program's references to
    // it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return std::nullopt;
}

}  // namespace app::installer
