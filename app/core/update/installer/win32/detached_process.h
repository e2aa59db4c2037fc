#pragma once

#include <optional>
#include <string>

namespace app::installer {

// Starts the command interpreter on a prepared command line without waiting for it.
class DetachedProcess {
public:
    struct Failure {
        unsigned long code = 0;  // GetLastError()
        std::string message;
    };
    // |commandLine| is UTF-8, as built by UpdaterScript::windowsCommandLine.
    static std::optional<Failure> startCommandInterpreter(const std::string& commandLine);
};

}  // namespace app::installer
