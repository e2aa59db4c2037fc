#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::installer {

// What an archive entry is, as far as its header tells.
enum class EntryFileType { Ordinary, SymbolicLink, Other };

// The decision for one archive entry: skipped (empty name), a folder or a file to create under the
// staging folder (|name| uses "/" separators), or rejected with a reason for the log.
struct EntryVerdict {
    enum class Kind { Skip, Folder, File, Rejected };
    Kind kind = Kind::Skip;
    std::string name;
    std::string reason;
};

// Rules that keep every extracted file inside the staging folder on every file system the package
// may be unpacked on, Windows' included: names Windows would read as another place (drive
// letters, alternate streams, devices, names it trims) are refused, not repaired.
class PackageEntryRules {
public:
    // The marker that says a folder was installed by us (see InstallTarget); no package may ship it.
    static constexpr std::string_view kMarkerName = "quenlo_install.marker";

    static EntryVerdict check(std::string_view rawName, EntryFileType type = EntryFileType::Ordinary);
    // The first file name that repeats an earlier one, ignoring ASCII case as Windows does: two
    // entries for one file would let the copy that is checked differ from the one installed.
    static std::optional<std::string> findDuplicate(const std::vector<std::string>& fileNames);

    // Files Windows runs or loads as code, which must carry the publisher's signature: by the name's
    // extension, or by the "MZ" header of a portable executable whatever its name.
    static bool isExecutableName(std::string_view name);
    static bool startsLikeExecutable(std::string_view firstBytes);
};

}  // namespace app::installer
