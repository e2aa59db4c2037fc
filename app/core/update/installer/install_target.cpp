/*
 * Decides where an update goes and how freely it may overwrite what is there, using folder checks
 * supplied by the caller.
 */
#include "core/update/installer/install_target.h"

#include "core/update/installer/install_layout.h"

namespace app::installer {

InstallTarget::Choice InstallTarget::choose(const InstallLayout& layout, const FolderCheck& dirWritable,
                                            const FolderCheck& ensureDirWritable) {
    if (dirWritable(layout.programFolder)) return {true, layout.programFolder, false};
    // The second check runs only when the first fails. If both fail, ok is false but the target
    // still names the fallback folder.
    const bool fallbackWritable = dirWritable(layout.fallbackFolder) || ensureDirWritable(layout.fallbackFolder);
    return {fallbackWritable, layout.fallbackFolder, true};
}

CopyMode InstallTarget::copyMode(const FolderState& state) {
    // Mirroring deletes files, so a non-empty folder without the marker is only copied over.
    return !state.exists || state.empty || state.hasMarker ? CopyMode::Mirror : CopyMode::CopyOver;
}

std::string InstallTarget::markerText(std::string_view exeName, const std::vector<std::string>& manifest) {
    std::string text = "installed by the updater of " + std::string(exeName) + "\n";
    for (const std::string& file : manifest) text += file + "\n";
    return text;
}

}  // namespace app::installer
