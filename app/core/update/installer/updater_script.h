#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/update/installer/install_target.h"

namespace app::installer {

// The script that finishes an installation after this process has ended. Arguments: %1 staging
// folder, %2 target folder, %3 script log, %4 exe name, %5 lock file, %6 fallback folder, %7 the
// process id of the program to end, %8 the backup of the target folder, %9 the full path of the
// program to end ($1..$9 in the shell form).
class UpdaterScript {
public:
    struct Modes {
        CopyMode target = CopyMode::CopyOver;
        CopyMode fallback = CopyMode::CopyOver;
    };

    // Line-feed separated, the last line too; windowsBatch() is written with toCrLf().
    static std::string windowsBatch(const Modes& modes);
    static std::string posixShell(const Modes& modes);

    static std::string toCrLf(std::string_view text);
    // The bytes above 127, in order; the batch must stay ASCII whatever the code page.
    static std::vector<int> nonAsciiCodes(std::string_view text);

    // The command line for cmd.exe running |script| with |arguments|, each one quoted; none when an
    // argument holds a character cmd.exe would read rather than pass on ('"', '%', controls).
    struct CommandLine {
        std::optional<std::string> text;
        std::string error;
    };
    static CommandLine windowsCommandLine(std::string_view script, const std::vector<std::string>& arguments);
};

}  // namespace app::installer
