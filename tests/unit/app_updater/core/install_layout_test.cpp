/*
 * Checks the pure rules an installer run follows: where its files lie, which folder receives the
 * program, how files are copied into it, what the marker says and how long a lock holds others
 * off. InstallLayout derives the paths as strings, and InstallTarget chooses between two of them
 * by asking the callbacks it is given. Disk state and lock age come in as arguments, so the tests
 * touch no real folder or clock.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/update/installer/install_layout.h"
#include "core/update/installer/install_target.h"
#include "core/update/installer/update_lock_rules.h"

namespace {

using app::installer::CopyMode;
using app::installer::FolderState;
using app::installer::HostKind;
using app::installer::InstallLayout;
using app::installer::InstallTarget;
using app::installer::LayoutEnvironment;
using app::installer::UpdateLockRules;

// The program folder comes from the exe path, the working files from the temporary folder and the
// fallback from the user's data folder. The lock, logs and script lie beside the quenlo_update
// folder, not in it, so emptying that folder leaves them alone.
TEST(InstallLayout, DerivesEveryPathOfAWindowsInstallation) {
    const InstallLayout layout = InstallLayout::make(HostKind::Windows, "C:\\Program Files\\Tavrin\\quenlo.exe",
                                                     "C:\\Users\\a\\AppData\\Local\\Temp",
                                                     LayoutEnvironment{"C:\\Users\\a\\AppData\\Local", {}, {}});
    EXPECT_EQ(layout.exeName, "quenlo.exe");
    EXPECT_EQ(layout.programFolder, "C:\\Program Files\\Tavrin");
    EXPECT_EQ(layout.stagingFolder, "C:\\Users\\a\\AppData\\Local\\Temp\\quenlo_update\\staging");
    EXPECT_EQ(layout.lockFile, "C:\\Users\\a\\AppData\\Local\\Temp\\quenlo_update.lock");
    EXPECT_EQ(layout.appLog, "C:\\Users\\a\\AppData\\Local\\Temp\\quenlo_updater_lumet.log");
    EXPECT_EQ(layout.scriptLog, "C:\\Users\\a\\AppData\\Local\\Temp\\quenlo_updater.log");
    EXPECT_EQ(layout.script, "C:\\Users\\a\\AppData\\Local\\Temp\\quenlo_updater.bat");
    EXPECT_EQ(layout.fallbackFolder, "C:\\Users\\a\\AppData\\Local\\Tavrin");
}

TEST(InstallLayout, SplitsOnTheLastSeparatorOnly) {
    // A name without a separator comes back whole from both functions, so dirname() doesn't return
    // an empty text or a dot.
    EXPECT_EQ(InstallLayout::dirname(HostKind::Windows, "quenlo.exe"), "quenlo.exe");
    EXPECT_EQ(InstallLayout::basename(HostKind::Windows, "quenlo.exe"), "quenlo.exe");
    EXPECT_EQ(InstallLayout::dirname(HostKind::Windows, "D:\\a\\b\\q.exe"), "D:\\a\\b");
    EXPECT_EQ(InstallLayout::basename(HostKind::Posix, "/opt/tavrin/quenlo"), "quenlo");
    EXPECT_EQ(InstallLayout::dirname(HostKind::Posix, "/opt/tavrin/quenlo"), "/opt/tavrin");
}

struct FallbackCase {
    HostKind host;
    // The Windows rows set just the first value and the Posix rows just the other two.
    LayoutEnvironment env;
    const char* fallback;
};

class FallbackFolder : public testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackFolder, FollowsTheUsersDataFolderOrTheTemporaryOne) {
    const FallbackCase& c = GetParam();
    const std::string exe = c.host == HostKind::Windows ? "C:\\T\\quenlo.exe" : "/opt/t/quenlo";
    // The temporary folder is the last resort for the fallback, so it differs by host to show up
    // in the expected path.
    const std::string temp = c.host == HostKind::Windows ? "C:\\Temp" : "/home/a/.cache/quenlo";
    EXPECT_EQ(InstallLayout::make(c.host, exe, temp, c.env).fallbackFolder, c.fallback);
}

// An empty first value counts as absent, since both give C:\Temp\Tavrin. On Posix the second value
// wins and is used as it is, while the third gets /.local/share added before the Tavrin folder.
INSTANTIATE_TEST_SUITE_P(
    Table, FallbackFolder,
    testing::Values(FallbackCase{HostKind::Windows, {"C:\\Users\\a\\AppData\\Local", {}, {}}, "C:\\Users\\a\\AppData\\Local\\Tavrin"},
                    FallbackCase{HostKind::Windows, {{}, {}, {}}, "C:\\Temp\\Tavrin"},
                    FallbackCase{HostKind::Windows, {"", {}, {}}, "C:\\Temp\\Tavrin"},
                    FallbackCase{HostKind::Posix, {{}, "/home/a/data", "/home/a"}, "/home/a/data/Tavrin"},
                    FallbackCase{HostKind::Posix, {{}, {}, "/home/a"}, "/home/a/.local/share/Tavrin"},
                    FallbackCase{HostKind::Posix, {{}, {}, {}}, "/home/a/.cache/quenlo/Tavrin"}));

struct TargetCase {
    std::set<std::string> writable;      // folders _dirWritable accepts
    std::set<std::string> creatable;     // folders _ensureDirWritable accepts
    bool ok;
    const char* target;
    bool fallbackUsed;
};

class TargetFolder : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetFolder, PrefersTheProgramFolderThenTheFallback) {
    const TargetCase& c = GetParam();
    // These inputs make the two candidates C:\P and C:\L\Tavrin, the names used in the table
    // below.
    const InstallLayout layout =
        InstallLayout::make(HostKind::Windows, "C:\\P\\quenlo.exe", "C:\\Temp", LayoutEnvironment{"C:\\L", {}, {}});
    // The two sets stand in for the disk: the first callback answers whether a folder is writable
    // now, the second whether it can be made so.
    const auto choice = InstallTarget::choose(
        layout, [&](const std::string& f) { return c.writable.count(f) > 0; },
        [&](const std::string& f) { return c.creatable.count(f) > 0; });
    EXPECT_EQ(choice.ok, c.ok);
    EXPECT_EQ(choice.target, c.target);
    EXPECT_EQ(choice.fallbackUsed, c.fallbackUsed);
}

// The program folder wins even when both are writable. A fallback that isn't writable yet still
// serves if it can be created. In the last row nothing works, yet target and fallbackUsed still
// describe the fallback, so ok has to be looked at first.
INSTANTIATE_TEST_SUITE_P(Table, TargetFolder,
                         testing::Values(TargetCase{{"C:\\P", "C:\\L\\Tavrin"}, {}, true, "C:\\P", false},
                                         TargetCase{{"C:\\L\\Tavrin"}, {}, true, "C:\\L\\Tavrin", true},
                                         TargetCase{{}, {"C:\\L\\Tavrin"}, true, "C:\\L\\Tavrin", true},
                                         TargetCase{{}, {}, false, "C:\\L\\Tavrin", true}));

struct ModeCase {
    // Going by the rows, the flags are: existed before, is empty, carries our marker.
    FolderState state;
    CopyMode mode;
};

class CopyModeRule : public testing::TestWithParam<ModeCase> {};

TEST_P(CopyModeRule, MirrorsOnlyFoldersThatAreOurs) {
    EXPECT_EQ(InstallTarget::copyMode(GetParam().state), GetParam().mode);
}

// CopyOver is left for one combination, a folder that existed, holds files and has no marker. Any
// one of the three signs of ownership is enough for Mirror.
INSTANTIATE_TEST_SUITE_P(Table, CopyModeRule,
                         testing::Values(ModeCase{{false, true, false}, CopyMode::Mirror},   // created by us
                                         ModeCase{{true, true, false}, CopyMode::Mirror},    // empty
                                         ModeCase{{true, false, true}, CopyMode::Mirror},    // marked
                                         ModeCase{{true, false, false}, CopyMode::CopyOver}  // somebody's files
                                         ));

// The first line names the program, then the files follow in the given order, one per line. The
// last line ends with a newline too.
TEST(InstallTarget, MarkerListsThePackagesFiles) {
    EXPECT_EQ(InstallTarget::markerText("quenlo.exe", {"quenlo.exe", "data/app.so"}),
              "installed by the updater of quenlo.exe\nquenlo.exe\ndata/app.so\n");
}

struct LockCase {
    // Negative when the lock's time lies ahead of the current one.
    long long ageSeconds;
    bool blocks;
};

class LockAge : public testing::TestWithParam<LockCase> {};

TEST_P(LockAge, BlocksForTenWholeMinutes) {
    EXPECT_EQ(UpdateLockRules::blocks(std::chrono::seconds(GetParam().ageSeconds)), GetParam().blocks)
        << GetParam().ageSeconds;
}

// The distance in time counts, not its direction, and the limit itself no longer blocks: 599 and
// -599 seconds block, 600 and -600 don't. A lock dated far in the future therefore can't hold
// updates off for good.
INSTANTIATE_TEST_SUITE_P(Table, LockAge,
                         testing::Values(LockCase{0, true}, LockCase{9 * 60 + 59, true}, LockCase{10 * 60, false},
                                         LockCase{3 * 3600, false},
                                         LockCase{-30, true},            // written a moment "later" by another clock
                                         LockCase{-9 * 60 - 59, true},
                                         LockCase{-10 * 60, false},      // the clock was set back
                                         LockCase{-86400, false}));

}  // namespace
