/*
 * Runs quenlo.exe as a separate process from a temporary folder and judges it from outside by its
 * exit code, its main window and the file that the argument recorder writes. Deployment lays out
 * the files and starts the program, MainWindowOf polls until that process shows its window class,
 * and WaitForExit collects the code. The Deployment has to outlive the process, because Windows
 * does not delete the file of a running program.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/win32/win32_window.h"

namespace {

constexpr DWORD kProcessTimeoutMs = 15000;

// The folder has no trailing backslash, so callers add one. The program and the recorder library
// are expected next to the test executable.
std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// A deployment of quenlo.exe in a folder of its own, optionally with "data" and an application.
class Deployment {
public:
    Deployment(const std::wstring& name, bool withData, bool withApp) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash, so the name can follow directly.
        folder_ = std::wstring(temp) + name;
        CreateDirectoryW(folder_.c_str(), nullptr);
        // The last argument, FALSE, lets the copy overwrite a file left by an interrupted run.
        CopyFileW((ExecutableFolder() + L"\\quenlo.exe").c_str(), exe().c_str(), FALSE);
        if (withData) {
            // CreateDirectoryW makes one level at a time, so the parent comes first. The assets
            // folder stays empty.
            CreateDirectoryW((folder_ + L"\\data").c_str(), nullptr);
            CreateDirectoryW((folder_ + L"\\data\\app_assets").c_str(), nullptr);
        }
        if (withApp) {
            CopyFileW((ExecutableFolder() + L"\\argument_recorder_app.dll").c_str(),
                      (folder_ + L"\\data\\app.so").c_str(), FALSE);
        }
    }
    // RemoveDirectoryW takes only empty folders, so files go before their folder and inner folders
    // before outer ones. Calls for parts that this deployment never had simply fail and are
    // ignored.
    ~Deployment() {
        DeleteFileW((folder_ + L"\\data\\app.so").c_str());
        RemoveDirectoryW((folder_ + L"\\data\\app_assets").c_str());
        RemoveDirectoryW((folder_ + L"\\data").c_str());
        DeleteFileW(exe().c_str());
        DeleteFileW(argumentsFile().c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    std::wstring exe() const { return folder_ + L"\\quenlo.exe"; }
    std::wstring argumentsFile() const { return folder_ + L"\\arguments.txt"; }

    // Starts the program with |arguments| appended to its quoted path.
    PROCESS_INFORMATION Start(const std::wstring& arguments) const {
        // The child gets a copy of this process's environment, so the variable must be set before
        // CreateProcessW.
        SetEnvironmentVariableW(L"QUENLO_TEST_ARGUMENTS_FILE", argumentsFile().c_str());
        // Nothing is put between the closing quote and |arguments|, so a non-empty tail must begin
        // with a space.
        std::wstring commandLine = L"\"" + exe() + L"\"" + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line buffer, hence the mutable string. The
        // caller owns both returned handles and gives them up through WaitForExit.
        CreateProcessW(exe().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(),
                       &startup, &process);
        return process;
    }

private:
    std::wstring folder_;
};

// Closes both handles, so it can be called once per process. On timeout it returns STILL_ACTIVE
// (259) rather than the 99 given to TerminateProcess, which matches neither expected code and
// fails the test.
DWORD WaitForExit(const PROCESS_INFORMATION& process) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, kProcessTimeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 99);
        // TerminateProcess returns before the process is gone; this wait lets the deployment's
        // files be deleted afterwards.
        WaitForSingleObject(process.hProcess, kProcessTimeoutMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

struct FoundWindow {
    DWORD process;
    HWND window;
};

// Tries up to 100 times with 100 ms between tries, about ten seconds, and returns null if no
// window turns up. EnumWindows also reports hidden windows, which matters because the main window
// starts hidden.
HWND MainWindowOf(DWORD processId) {
    FoundWindow found{processId, nullptr};
    for (int attempt = 0; attempt < 100 && !found.window; ++attempt) {
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* f = reinterpret_cast<FoundWindow*>(param);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t className[64] = {};
                GetClassNameW(window, className, 64);
                if (owner == f->process && std::wstring(className) == host::Win32Window::kWindowClassName) {
                    f->window = window;
                    // FALSE ends the enumeration at the first match.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        if (!found.window) Sleep(100);
    }
    return found.window;
}

std::string ReadText(const std::wstring& path) {
    // Binary mode keeps line ends as written. A missing file reads as an empty string.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HostProcessTest, WindowCreationFailingEndsWithExitCodeOne) {
    Deployment deployment(L"quenlo_no_data", /*withData=*/false, /*withApp=*/false);
    EXPECT_EQ(WaitForExit(deployment.Start(L"")), 1u);
}

TEST(HostProcessTest, RunsHiddenUntilTheWindowClosesThenExitsWithZero) {
    Deployment deployment(L"quenlo_no_app", /*withData=*/true, /*withApp=*/false);
    PROCESS_INFORMATION process = deployment.Start(L"");
    HWND window = MainWindowOf(process.dwProcessId);
    ASSERT_NE(window, nullptr) << "the main window appears";
    EXPECT_FALSE(IsWindowVisible(window));
    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_STREQ(title, L"Tavrin");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process), 0u);
}

// The name becomes the suffix of the generated test's name, so it must be unique and hold only
// letters, digits or underscores.
struct ArgumentsCase {
    const char* name;
    const wchar_t* commandLineTail;
    const char* recorded;
};

class HostArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(HostArgumentsTest, TheApplicationReceivesTheArgumentsWithoutTheProgramPath) {
    Deployment deployment(L"quenlo_with_app", /*withData=*/true, /*withApp=*/true);
    PROCESS_INFORMATION process = deployment.Start(GetParam().commandLineTail);
    HWND window = MainWindowOf(process.dwProcessId);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process), 0u);
    // Read after the process has ended, when the file is complete.
    EXPECT_EQ(ReadText(deployment.argumentsFile()), GetParam().recorded);
}

// A lone surrogate has no UTF-8 form: that argument arrives empty but keeps its place, so the
// count stays 3 and "b" stays third.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, HostArgumentsTest,
    testing::Values(ArgumentsCase{"None", L"", "count=0\n"},
                    ArgumentsCase{"QuotedSpace", L" first \"second part\"", "count=2\n[first]\n[second part]\n"},
                    ArgumentsCase{"LoneSurrogate", L" a \xd800 b", "count=3\n[a]\n[]\n[b]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
