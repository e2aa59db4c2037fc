#pragma once

#include <string>
#include <vector>

namespace host {

// The process's command line split by the system's rules, without the program path, each
// argument in UTF-8 ("" in place of one that cannot be converted). Empty when the line cannot
// be split.
std::vector<std::string> CommandLineArgumentsUtf8();

// The same for a given command line (its first element is taken as the program path).
std::vector<std::string> SplitCommandLineUtf8(const wchar_t* commandLine);

}  // namespace host
