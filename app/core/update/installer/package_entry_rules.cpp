/*
 * Judges archive entries by name and type before anything is written. A name is first brought to
 * "/" separators, then tested as a whole, then segment by segment, and the first broken rule
 * decides the reason given. Separate helpers find names that collide when case is ignored and
 * recognise executables by extension or leading bytes. Comparisons of names go through one
 * lowercase helper, so its table entries must be written in lowercase.
 */
#include "core/update/installer/package_entry_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <vector>

namespace app::installer {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // The "<=" keeps the empty piece after a final "/": "a/" yields "a" and "", so check can
    // refuse an empty segment wherever it stands.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Windows opens these as devices in every folder and with any extension ("nul.txt").
bool isDeviceName(std::string_view segment) {
    // Cuts at the first dot and then drops trailing spaces, so "NUL .tar.gz" is reduced to "nul".
    std::string base = lower(segment.substr(0, segment.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    if (std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end()) return true;
    if (base.size() < 4 || (base.compare(0, 3, "com") != 0 && base.compare(0, 3, "lpt") != 0)) return false;
    const std::string_view suffix = std::string_view(base).substr(3);
    // COM0-9 and LPT0-9, and the superscript digits ¹ ² ³ Windows also accepts there.
    if (suffix.size() == 1) return std::isdigit(static_cast<unsigned char>(suffix[0])) != 0;
    // Each superscript digit takes two bytes in UTF-8, so the one-character test above cannot
    // match it.
    return suffix == "\xC2\xB9" || suffix == "\xC2\xB2" || suffix == "\xC2\xB3";
}

EntryVerdict rejected(std::string name, std::string reason) {
    return {EntryVerdict::Kind::Rejected, std::move(name), std::move(reason)};
}

}  // namespace

EntryVerdict PackageEntryRules::check(std::string_view rawName, EntryFileType type) {
    std::string name(rawName);
    // Must come before the tests below, which look only for "/": "..\x" becomes "../x" and is
    // caught as a ".." segment.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) return {EntryVerdict::Kind::Skip, {}, {}};
    if (type == EntryFileType::SymbolicLink) return rejected(name, "link entry");
    if (type == EntryFileType::Other) return rejected(name, "not a file or folder");
    if (name.front() == '/') return rejected(name, "absolute path");
    if (name.find(':') != std::string::npos) return rejected(name, "':' in name (drive letter or stream)");
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
            return rejected(name, "character not allowed in file names");
        }
    }

    const bool folder = name.back() == '/';
    // Only one final "/" is removed, so "a/" is a folder while "a//" still ends in an empty
    // segment and is rejected.
    const std::string_view path = folder ? std::string_view(name).substr(0, name.size() - 1) : std::string_view(name);
    for (std::string_view segment : segments(path)) {
        if (segment.empty()) return rejected(name, "empty path segment");
        if (segment == "..") return rejected(name, "'..' segment");
        if (segment == ".") return rejected(name, "'.' segment");
        if (segment.back() == '.' || segment.back() == ' ') return rejected(name, "trailing dot or space");
        if (isDeviceName(segment)) return rejected(name, "device name");
        // Tested for every segment, so the marker's name is refused at any depth, in any case, and
        // for folders too.
        if (lower(segment) == kMarkerName) return rejected(name, "reserved name");
    }
    return {folder ? EntryVerdict::Kind::Folder : EntryVerdict::Kind::File, name, {}};
}

std::optional<std::string> PackageEntryRules::findDuplicate(const std::vector<std::string>& fileNames) {
    std::set<std::string> seen;
    for (const std::string& name : fileNames) {
        // insert reports false when the lowercase name is already present: for "A.dll" then
        // "a.dll", the second is returned in its own spelling.
        if (!seen.insert(lower(name)).second) return name;
    }
    return std::nullopt;
}

bool PackageEntryRules::isExecutableName(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kExtensions = {
        ".exe", ".dll", ".so", ".sys", ".ocx", ".cpl", ".scr", ".com", ".drv", ".efi", ".msi", ".node"};
    const std::string lowered = lower(name);
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view ext) {
        // The name must be longer than the extension, so a file called just ".exe" does not match
        // by name.
        return lowered.size() > ext.size() && lowered.compare(lowered.size() - ext.size(), ext.size(), ext) == 0;
    });
}

bool PackageEntryRules::startsLikeExecutable(std::string_view firstBytes) {
    return firstBytes.size() >= 2 && firstBytes[0] == 'M' && firstBytes[1] == 'Z';
}

}  // namespace app::installer
