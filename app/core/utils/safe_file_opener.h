#pragma once

#include <QString>

namespace app {

// Opens received files with the system's default application, unless opening would run them.
class SafeFileOpener {
public:
    // Opens |path| when it is a plain document. Refuses (false, nothing started) for programs,
    // scripts, shortcuts and installers, for files marked executable on Unix, for folders and
    // for missing files; the caller then shows where the file is instead.
    static bool openIfSafe(const QString& path);

    // The decision alone, without opening anything.
    static bool isSafeToOpen(const QString& path);
    // Whether the name's extension (any letter case) is one that runs code when opened.
    static bool hasExecutableExtension(const QString& fileName);
    // Whether the first bytes of |path| are a "#!" script line or an ELF/PE program header.
    static bool looksLikeProgram(const QString& path);
};

}  // namespace app
