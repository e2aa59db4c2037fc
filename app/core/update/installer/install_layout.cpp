/*
 * Derives all paths of an installation by joining strings, without touching the disk. The
 * temporary folder holds the update folder, with staging and backup inside it, while the lock,
 * logs and script lie beside that folder rather than in it. The fallback folder comes from the
 * environment, or from the temporary folder when nothing suitable is set.
 */
#include "core/update/installer/install_layout.h"

namespace app::installer {
namespace {

bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

std::string InstallLayout::dirname(HostKind host, std::string_view path) {
    const size_t at = path.rfind(separator(host));
    // "C:\app\q.exe" gives "C:\app" for Windows; for Posix, "/q" gives an empty string, because
    // the separator itself is cut off.
    return std::string(at == std::string_view::npos ? path : path.substr(0, at));
}

std::string InstallLayout::basename(HostKind host, std::string_view path) {
    const size_t at = path.rfind(separator(host));
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

InstallLayout InstallLayout::make(HostKind host, std::string exe, std::string temp, const LayoutEnvironment& env) {
    const std::string sep(1, separator(host));
    InstallLayout layout;
    layout.host = host;
    layout.exeName = basename(host, exe);
    layout.programFolder = dirname(host, exe);
    // Moved only after the name and folder have been taken from it above.
    layout.exe = std::move(exe);
    layout.temp = std::move(temp);
    layout.updateFolder = layout.temp + sep + "quenlo_update";
    layout.stagingFolder = layout.updateFolder + sep + "staging";
    layout.backupFolder = layout.updateFolder + sep + "backup";
    layout.lockFile = layout.temp + sep + "quenlo_update.lock";
    layout.appLog = layout.temp + sep + "quenlo_updater_lumet.log";
    layout.scriptLog = layout.temp + sep + "quenlo_updater.log";
    layout.script = layout.temp + sep + (host == HostKind::Windows ? "quenlo_updater.bat" : "quenlo_updater.sh");

    std::string base;
    if (host == HostKind::Windows) {
        base = isSet(env.localAppData) ? *env.localAppData : layout.temp;
    } else if (isSet(env.xdgDataHome)) {
        base = *env.xdgDataHome;
    } else {
        // A home of "/home/u" leads to "/home/u/.local/share/Tavrin".
        base = isSet(env.home) ? *env.home + "/.local/share" : layout.temp;
    }
    layout.fallbackFolder = base + sep + std::string(kProductFolder);
    return layout;
}

}  // namespace app::installer
