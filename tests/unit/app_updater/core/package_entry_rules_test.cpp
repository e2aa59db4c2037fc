/*
 * Checks the rules that every entry of an update package must pass before it is unpacked, working
 * on names, types and leading bytes alone. One call judges a single entry and returns a verdict
 * with either a normalised name or a reason. Two further rules look for names that collide and for
 * files that count as executable.
 */
#include <gtest/gtest.h>

#include "core/update/installer/package_entry_rules.h"

namespace {

using app::installer::EntryFileType;
using app::installer::EntryVerdict;
using app::installer::PackageEntryRules;
using Kind = EntryVerdict::Kind;

struct NameCase {
    const char* raw;
    EntryFileType type;
    Kind kind;
    // Skip counts as not rejected here, so its row compares the name, which is empty.
    const char* nameOrReason;  // the normalised name when accepted, the reason when rejected
};

class PackageEntryNames : public testing::TestWithParam<NameCase> {};

// The reason is compared word for word, so the table also fixes which rule speaks first when
// several apply: "/" is an absolute path, not an empty segment, and "C:\Windows\x.dll" is refused
// for its colon.
TEST_P(PackageEntryNames, AcceptsOnlyNamesInsideTheStagingFolder) {
    const NameCase& c = GetParam();
    const EntryVerdict verdict = PackageEntryRules::check(c.raw, c.type);
    EXPECT_EQ(verdict.kind, c.kind) << c.raw;
    if (c.kind == Kind::Rejected) {
        EXPECT_EQ(verdict.reason, c.nameOrReason) << c.raw;
    } else {
        EXPECT_EQ(verdict.name, c.nameOrReason) << c.raw;
    }
}

// Backslashes become slashes before the name is split, so "..\..\evil.dll" is caught like its
// slash form, and a closing slash makes the entry a folder. The rules look at whole segments:
// "a..b", "console.dll" and "com10.txt" pass although they contain a forbidden piece. For device
// names the extension, spaces before it and case are ignored, so "aux .txt" and "Com1.dll" are
// refused. The reserved name is refused in any folder and case. The last two rows have harmless
// names and fail by type alone.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageEntryNames,
    testing::Values(
        NameCase{"", EntryFileType::Ordinary, Kind::Skip, ""},
        NameCase{"quenlo.exe", EntryFileType::Ordinary, Kind::File, "quenlo.exe"},
        NameCase{"data\\app.so", EntryFileType::Ordinary, Kind::File, "data/app.so"},
        NameCase{"data/", EntryFileType::Ordinary, Kind::Folder, "data/"},
        NameCase{"data\\flutter_assets\\", EntryFileType::Ordinary, Kind::Folder, "data/flutter_assets/"},
        NameCase{"a..b/c.txt", EntryFileType::Ordinary, Kind::File, "a..b/c.txt"},
        NameCase{"console.dll", EntryFileType::Ordinary, Kind::File, "console.dll"},
        NameCase{"com10.txt", EntryFileType::Ordinary, Kind::File, "com10.txt"},
        NameCase{"\xE6\x96\x87\xE4\xBB\xB6.txt", EntryFileType::Ordinary, Kind::File, "\xE6\x96\x87\xE4\xBB\xB6.txt"},
        NameCase{"/etc/passwd", EntryFileType::Ordinary, Kind::Rejected, "absolute path"},
        NameCase{"\\\\server\\share\\x.dll", EntryFileType::Ordinary, Kind::Rejected, "absolute path"},
        NameCase{"/", EntryFileType::Ordinary, Kind::Rejected, "absolute path"},
        NameCase{"C:\\Windows\\x.dll", EntryFileType::Ordinary, Kind::Rejected, "':' in name (drive letter or stream)"},
        NameCase{"c:x.dll", EntryFileType::Ordinary, Kind::Rejected, "':' in name (drive letter or stream)"},
        NameCase{"quenlo.exe:hidden", EntryFileType::Ordinary, Kind::Rejected, "':' in name (drive letter or stream)"},
        NameCase{"../quenlo.exe", EntryFileType::Ordinary, Kind::Rejected, "'..' segment"},
        NameCase{"..\\..\\evil.dll", EntryFileType::Ordinary, Kind::Rejected, "'..' segment"},
        NameCase{"data/../../x", EntryFileType::Ordinary, Kind::Rejected, "'..' segment"},
        NameCase{"data/..", EntryFileType::Ordinary, Kind::Rejected, "'..' segment"},
        NameCase{"./quenlo.exe", EntryFileType::Ordinary, Kind::Rejected, "'.' segment"},
        NameCase{"data//app.so", EntryFileType::Ordinary, Kind::Rejected, "empty path segment"},
        NameCase{"CON", EntryFileType::Ordinary, Kind::Rejected, "device name"},
        NameCase{"data/nul.txt", EntryFileType::Ordinary, Kind::Rejected, "device name"},
        NameCase{"Com1.dll", EntryFileType::Ordinary, Kind::Rejected, "device name"},
        NameCase{"lpt9", EntryFileType::Ordinary, Kind::Rejected, "device name"},
        NameCase{"aux .txt", EntryFileType::Ordinary, Kind::Rejected, "device name"},
        NameCase{"COM\xC2\xB9", EntryFileType::Ordinary, Kind::Rejected, "device name"},
        NameCase{"CONOUT$", EntryFileType::Ordinary, Kind::Rejected, "device name"},
        NameCase{"quenlo.exe.", EntryFileType::Ordinary, Kind::Rejected, "trailing dot or space"},
        NameCase{"data /app.so", EntryFileType::Ordinary, Kind::Rejected, "trailing dot or space"},
        NameCase{"data./", EntryFileType::Ordinary, Kind::Rejected, "trailing dot or space"},
        NameCase{"a\x01.txt", EntryFileType::Ordinary, Kind::Rejected, "character not allowed in file names"},
        NameCase{"what?.txt", EntryFileType::Ordinary, Kind::Rejected, "character not allowed in file names"},
        NameCase{"quenlo_install.marker", EntryFileType::Ordinary, Kind::Rejected, "reserved name"},
        NameCase{"data/QUENLO_INSTALL.MARKER", EntryFileType::Ordinary, Kind::Rejected, "reserved name"},
        NameCase{"lib/libapp.so", EntryFileType::SymbolicLink, Kind::Rejected, "link entry"},
        NameCase{"fifo", EntryFileType::Other, Kind::Rejected, "not a file or folder"}));

// Names that differ only in case would land on the same file where the file system ignores case,
// and the later one would overwrite the earlier.
TEST(PackageEntryRules, FindsFilesThatRepeatIgnoringCase) {
    EXPECT_EQ(PackageEntryRules::findDuplicate({"quenlo.exe", "data/app.so"}), std::nullopt);
    // The result is the second occurrence in its own spelling, not the name it collides with.
    EXPECT_EQ(PackageEntryRules::findDuplicate({"data/app.so", "quenlo.exe", "Data/App.so"}), "Data/App.so");
}

TEST(PackageEntryRules, TellsExecutableFilesByNameOrHeader) {
    // Case is ignored and the folder part plays no role.
    for (const char* name : {"quenlo.exe", "data/app.so", "x/Helper.DLL", "drv.sys", "a.node"}) {
        EXPECT_TRUE(PackageEntryRules::isExecutableName(name)) << name;
    }
    // Only the last extension counts, so "data/app.so.txt" is text. There must be a dot with
    // something before it, which rules out both "exe" and ".dll".
    for (const char* name : {"readme.txt", "icudtl.dat", "exe", ".dll", "data/app.so.txt"}) {
        EXPECT_FALSE(PackageEntryRules::isExecutableName(name)) << name;
    }
    // Windows executables begin with the letters MZ. This finds them whatever their name is; a
    // single M is too short to decide, and PK opens a zip archive.
    EXPECT_TRUE(PackageEntryRules::startsLikeExecutable("MZ\x90"));
    EXPECT_FALSE(PackageEntryRules::startsLikeExecutable("M"));
    EXPECT_FALSE(PackageEntryRules::startsLikeExecutable("PK\x03\x04"));
}

}  // namespace
