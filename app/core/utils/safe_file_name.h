#pragma once

#include <QString>

namespace app {

// File names that come from other users (attachments) turned into one plain name in a folder.
class SafeFileName {
public:
    // What an empty or wholly unusable name becomes.
    static constexpr auto kFallbackName = "file";
    // Longest result in UTF-16 units; the extension is kept when a name is cut.
    static constexpr int kMaxLength = 200;

    // Keeps only the last path component, drops control characters and characters Windows
    // forbids (<>:"/\|?*), removes ".." runs, trailing dots and spaces, and renames reserved
    // device names (CON, NUL, COM1, LPT1...; with or without an extension) by prefixing "_".
    static QString sanitize(const QString& name);

    // Whether |stem| (the part before the first ".") is a Windows device name.
    static bool isReservedDeviceName(const QString& name);
};

}  // namespace app
