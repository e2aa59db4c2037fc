/*
 * Converts the UTF-16 command line to UTF-8 arguments, leaving the quoting rules to
 * CommandLineToArgvW.
 */
#include "host/win32/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "host/win32/text_conversion.h"

namespace host {

std::vector<std::string> CommandLineArgumentsUtf8() { return SplitCommandLineUtf8(GetCommandLineW()); }

std::vector<std::string> SplitCommandLineUtf8(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (!argv) return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(argv[i]));
    // The pointers and their strings share one block, so one call frees them all.
    LocalFree(argv);
    return arguments;
}

}  // namespace host
