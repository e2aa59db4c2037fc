// The updater's way of starting cmd.exe: every argument arrives whole, whatever characters the
// paths hold, and the call does not wait for the script.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/update/installer/updater_script.h"
#include "core/update/installer/win32/detached_process.h"

namespace {

using app::installer::DetachedProcess;
using app::installer::UpdaterScript;

std::string tempFolder() {
    char path[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, path);
    std::string folder(path, length);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

// Binary mode keeps the \r\n pairs visible to the final comparison. A file that does not exist yet
// reads as an empty string, so it can be polled.
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Polls 200 times, 50 ms apart, so it gives up after about ten seconds.
bool waitForFile(const std::string& path, const std::string& lastLine) {
    for (int i = 0; i < 200; ++i) {
        if (readAll(path).find(lastLine) != std::string::npos) return true;
        Sleep(50);
    }
    return false;
}

TEST(DetachedProcess, PassesEveryQuotedArgumentToTheScriptWhole) {
    const std::string folder = tempFolder() + "\\quenlo updater (test) & co";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string script = folder + "\\echo args.bat";
    const std::string output = folder + "\\args.txt";
    // Output left by an earlier run already holds "done" and would end the wait at once.
    DeleteFileA(output.c_str());
    {
        std::ofstream bat(script, std::ios::binary);
        // Each argument used inside quotes, as the updater's script does.
        bat << UpdaterScript::toCrLf("@echo off\n"
                                     "echo \"%~1\">\"%~2\"\n"
                                     "echo \"%~3\">>\"%~2\"\n"
                                     "echo \"%~4\">>\"%~2\"\n"
                                     "echo done>>\"%~2\"\n");
    }
    // Arguments 1, 3 and 4 come back as lines of text; argument 2 is the output path itself,
    // proven whole by the file appearing there.
    const std::vector<std::string> arguments{"C:\\a b\\c;d,e=f", output, "x^y!z", "4242"};
    const auto line = UpdaterScript::windowsCommandLine(script, arguments);
    ASSERT_TRUE(line.text.has_value()) << line.error;

    ASSERT_EQ(DetachedProcess::startCommandInterpreter(*line.text), std::nullopt);
    ASSERT_TRUE(waitForFile(output, "done"));
    EXPECT_EQ(readAll(output), "\"C:\\a b\\c;d,e=f\"\r\n\"x^y!z\"\r\n\"4242\"\r\ndone\r\n");
}

}  // namespace
