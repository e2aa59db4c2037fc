#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app::installer {

struct InstallLayout;

// How the staging folder is copied over a folder: mirrored (files the package lacks are deleted)
// only where the folder is known to be ours, else copied over so that nothing else is lost.
enum class CopyMode { Mirror, CopyOver };

// What the installer found in a folder before installing into it.
struct FolderState {
    bool exists = false;
    bool empty = true;
    bool hasMarker = false;
};

// The folder to install into (Windows writes the program folder when it may, else the per-user
// fallback) and the marker that makes a folder ours.
class InstallTarget {
public:
    struct Choice {
        bool ok = false;
        std::string target;
        bool fallbackUsed = false;
    };
    using FolderCheck = std::function<bool(const std::string& folder)>;

    static Choice choose(const InstallLayout& layout, const FolderCheck& dirWritable,
                         const FolderCheck& ensureDirWritable);

    // A folder is ours when it carries the marker, or holds nothing yet (the updater creates it).
    static CopyMode copyMode(const FolderState& state);

    // The marker's text: what wrote it and the package's files, one relative path a line.
    static std::string markerText(std::string_view exeName, const std::vector<std::string>& manifest);
};

}  // namespace app::installer
