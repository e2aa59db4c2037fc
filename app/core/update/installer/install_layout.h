#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app::installer {

// The system the installation runs on: it decides the separator, the script and the fallback.
enum class HostKind { Windows, Posix };

// The environment values the fallback folder is derived from; unset ones are empty.
struct LayoutEnvironment {
    std::optional<std::string> localAppData;  // Windows
    std::optional<std::string> xdgDataHome;   // Posix
    std::optional<std::string> home;          // Posix
};

// Every path of one installation, derived from the running executable and the temporary folder.
struct InstallLayout {
    static constexpr std::string_view kProductFolder = "Tavrin";

    HostKind host = HostKind::Windows;
    std::string exe;
    std::string exeName;
    std::string programFolder;
    std::string temp;
    std::string updateFolder;  // holds the staging folder
    std::string stagingFolder;
    std::string backupFolder;  // the target folder as it was, while the script replaces it
    std::string lockFile;
    std::string appLog;
    std::string scriptLog;
    std::string script;
    std::string fallbackFolder;

    static InstallLayout make(HostKind host, std::string exe, std::string temp, const LayoutEnvironment& env);

    // The part before / after the last separator; all of |path| when it has none.
    static std::string dirname(HostKind host, std::string_view path);
    static std::string basename(HostKind host, std::string_view path);
    static char separator(HostKind host) { return host == HostKind::Windows ? '\\' : '/'; }
};

}  // namespace app::installer
