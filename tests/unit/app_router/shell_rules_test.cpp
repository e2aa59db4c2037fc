/*
 * Tests the shell's decisions as plain functions, without building a widget: which navigation
 * entries are visible, which branch to move to when the current one disappears, what the badge
 * shows, and what a side bar click or a settings payload should lead to. Most rules are laid out
 * as tables of inputs and expected results. Branch numbers stay fixed when sections are hidden, so
 * a branch and its position among the visible entries are different values, and the tables depend
 * on keeping them apart.
 */
#include <gtest/gtest.h>

#include <QVariantHash>
#include <QVariantMap>
#include <vector>

#include "core/shell/shell_rules.h"
#include "core/utils/layout.h"
#include "features/meeting/providers/active_meeting.h"

namespace app::shell {
namespace {

// Reduces entries to their branch numbers, in order, so a failed comparison prints a short list
// and covers selection and order at once.
std::vector<int> branchesOf(const std::vector<NavEntry>& entries) {
    std::vector<int> branches;
    for (const NavEntry& entry : entries) branches.push_back(entry.branchIndex);
    return branches;
}

NavConfig config(bool im, bool contact) {
    return NavConfig{.imEnabled = im, .contactEnabled = contact, .loaded = true};
}

TEST(WideLayout, StartsAtNineHundredPixels) {
    EXPECT_FALSE(isWide(0));
    // The width of 760 is on the narrow side; 899 and 900 fix the limit as inclusive.
    EXPECT_FALSE(isWide(760));
    EXPECT_FALSE(isWide(899));
    EXPECT_TRUE(isWide(900));
    EXPECT_TRUE(isWide(1280));
}

struct EntriesCase {
    bool im;
    bool contact;
    std::vector<int> entries;
    std::vector<int> tiles;  // the side bar's
};

class VisibleEntriesTable : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(VisibleEntriesTable, FollowTheServerSwitches) {
    const EntriesCase& c = GetParam();
    const std::vector<NavEntry> entries = visibleNavEntries(config(c.im, c.contact));
    EXPECT_EQ(branchesOf(entries), c.entries);
    // The side bar's list is derived from the visible entries, not from the config, so both server
    // switches reach it through the first function.
    EXPECT_EQ(branchesOf(sidebarEntries(entries)), c.tiles);
}

// With messages off and contacts on, the entries are branches 1, 2 and 3, and the side bar drops
// 3. Branches 2 and 3 have no switch, so they remain even when both switches are off.
INSTANTIATE_TEST_SUITE_P(Switches, VisibleEntriesTable,
                         ::testing::Values(EntriesCase{true, true, {0, 1, 2, 3}, {0, 1, 2}},
                                           EntriesCase{false, true, {1, 2, 3}, {1, 2}},
                                           EntriesCase{true, false, {0, 2, 3}, {0, 2}},
                                           EntriesCase{false, false, {2, 3}, {2}}));

TEST(NavItems, KeepTheirIconsInBranchOrder) {
    // A default config has both switches on, so all four entries are present and index equals
    // branch number.
    const std::vector<NavEntry> entries = visibleNavEntries(NavConfig{});
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].item.icon, GlyphPainter::Glyph::chat);
    EXPECT_EQ(entries[1].item.icon, GlyphPainter::Glyph::people);
    EXPECT_EQ(entries[2].item.icon, GlyphPainter::Glyph::videoCamera);
    EXPECT_EQ(entries[3].item.icon, GlyphPainter::Glyph::person);
}

struct CorrectionCase {
    const char* name;
    bool im;
    bool contact;
    int current;
    bool wide;
    // No value means that the current branch may stay; 0 is a real answer, the messages branch.
    std::optional<int> expected;
};

class BranchCorrectionTable : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(BranchCorrectionTable, MovesToTheFirstVisibleBranch) {
    const CorrectionCase& c = GetParam();
    EXPECT_EQ(branchCorrection(visibleNavEntries(config(c.im, c.contact)), c.current, c.wide),
              c.expected);
}

// Branch 3 has no side bar tile, so in a wide window it gives way to the first visible branch: 0,
// or 1 when messages are hidden. In a narrow window it stays. A hidden branch is left at either
// width, as with contacts hidden at branch 1, which leads to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BranchCorrectionTable,
    ::testing::Values(CorrectionCase{"messagesShown", true, true, 0, true, std::nullopt},
                      CorrectionCase{"messagesHidden", false, true, 0, false, 1},
                      CorrectionCase{"messagesAndContactsHidden", false, false, 0, false, 2},
                      CorrectionCase{"contactsHidden", true, false, 1, true, 0},
                      CorrectionCase{"profileNarrow", true, true, 3, false, std::nullopt},
                      CorrectionCase{"profileWide", true, true, 3, true, 0},
                      CorrectionCase{"profileWideMessagesHidden", false, true, 3, true, 1},
                      CorrectionCase{"meetingsWide", false, false, 2, true, std::nullopt}),
    [](const ::testing::TestParamInfo<CorrectionCase>& info) {
        return std::string(info.param.name);
    });

TEST(DisplayIndex, IsThePositionAmongTheEntries) {
    const std::vector<NavEntry> all = visibleNavEntries(config(true, true));
    const std::vector<NavEntry> noMessages = visibleNavEntries(config(false, true));
    EXPECT_EQ(displayIndex(all, 2), 2);
    // Without messages the entries are branches 1, 2 and 3, so branch 2 sits at position 1 and
    // branch 3 at position 2. A missing branch falls back to position 0, which callers cannot tell
    // from a real first place.
    EXPECT_EQ(displayIndex(noMessages, 2), 1);
    EXPECT_EQ(displayIndex(noMessages, 3), 2);
    EXPECT_EQ(displayIndex(noMessages, 0), 0);  // not among them
}

struct BadgeCase {
    int count;
    // No value means no badge at all, as opposed to a badge with empty text.
    std::optional<QString> text;
};

class BadgeTable : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(BadgeTable, ShowsTheCountUpToNinetyNine) {
    EXPECT_EQ(badgeText(GetParam().count), GetParam().text);
}

// Zero and negative counts give no badge. 99 is the last count shown as it is; from 100 on the
// text stays "99+".
INSTANTIATE_TEST_SUITE_P(Counts, BadgeTable,
                         ::testing::Values(BadgeCase{-3, std::nullopt}, BadgeCase{0, std::nullopt},
                                           BadgeCase{1, "1"}, BadgeCase{5, "5"},
                                           BadgeCase{99, "99"}, BadgeCase{100, "99+"},
                                           BadgeCase{12345, "99+"}));

TEST(Badge, OnlyTheMessagesEntryCarriesTheCount) {
    // The same unread count is passed for each branch; the function itself turns it into 0 for the
    // others.
    EXPECT_EQ(badgeCountFor(kMessages, 7), 7);
    EXPECT_EQ(badgeCountFor(kContacts, 7), 0);
    EXPECT_EQ(badgeCountFor(kMeetings, 7), 0);
    EXPECT_EQ(badgeCountFor(kProfile, 7), 0);
}

TEST(WideContent, MessagesAndContactsHaveLayoutsOfTheirOwn) {
    EXPECT_EQ(contentFor(kMessages), Content::chatLayout);
    EXPECT_EQ(contentFor(kContacts), Content::contactLayout);
    EXPECT_EQ(contentFor(kMeetings), Content::branchPage);
    EXPECT_EQ(contentFor(kProfile), Content::branchPage);
}

// Stands for the three situations of the optional meeting, so that a table row needs no full
// ActiveMeeting; the test body builds one from it.
enum class Held { none, visible, hidden };

struct SelectCase {
    const char* name;
    int branch;
    Held meeting;
    // Three-valued: true shows the meeting, false hides it, and no value leaves its visibility
    // alone.
    std::optional<bool> setVisible;
    bool switchBranch;
};

class SidebarSelectTable : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SidebarSelectTable, DecidesAboutTheMeetingAndTheBranch) {
    const SelectCase& c = GetParam();
    std::optional<ActiveMeeting> meeting;
    if (c.meeting != Held::none) {
        meeting = ActiveMeeting{.meetingId = 3,
                                .title = "Review",
                                .code = "314159",
                                .password = std::nullopt,
                                .visible = c.meeting == Held::visible};
    }
    const SelectOutcome outcome = sidebarSelect(c.branch, meeting);
    EXPECT_EQ(outcome.setMeetingVisible, c.setVisible);
    EXPECT_EQ(outcome.switchBranch, c.switchBranch);
}

// With a meeting held, choosing meetings keeps the branch and shows the meeting only if it was
// hidden. Choosing another branch switches there, and hides the meeting only if it was visible.
// Without a meeting, each click simply switches.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarSelectTable,
    ::testing::Values(
        SelectCase{"noMeetingContacts", kContacts, Held::none, std::nullopt, true},
        SelectCase{"noMeetingMeetings", kMeetings, Held::none, std::nullopt, true},
        SelectCase{"visibleMeetingContacts", kContacts, Held::visible, false, true},
        SelectCase{"visibleMeetingMessages", kMessages, Held::visible, false, true},
        SelectCase{"visibleMeetingMeetings", kMeetings, Held::visible, std::nullopt, false},
        SelectCase{"hiddenMeetingMeetings", kMeetings, Held::hidden, true, false},
        SelectCase{"hiddenMeetingContacts", kContacts, Held::hidden, std::nullopt, true}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

struct ActionCase {
    const char* name;
    QVariant payload;
    SettingsAction::Kind kind;
    // Rows that name no code expect an empty one, so rejected locale payloads must not leak a
    // partial value. QString compares null and empty as equal, so either passes.
    const char* code = "";
};

class SettingsActionTable : public ::testing::TestWithParam<ActionCase> {};

TEST_P(SettingsActionTable, Parses) {
    const ActionCase& c = GetParam();
    const SettingsAction action = parseSettingsAction(c.payload);
    EXPECT_EQ(action.kind, c.kind);
    EXPECT_EQ(action.code, QString::fromLatin1(c.code));
}

// Spares the rows from spelling out QVariantMap; the result converts to the QVariant payload. A
// repeated key would keep its last value.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap result;
    for (const auto& [key, value] : entries) result.insert(key, value);
    return result;
}

// Action names must match exactly, so "Logout" gives none, and the action must be text. A hash is
// accepted as well as a map, but a bare string is not. A locale change needs a non-empty text
// code: the number 7 is refused rather than converted to "7".
INSTANTIATE_TEST_SUITE_P(
    Payloads, SettingsActionTable,
    ::testing::Values(
        ActionCase{"logout", map({{"action", "logout"}}), SettingsAction::logout},
        ActionCase{"checkUpdate", map({{"action", "checkUpdate"}}), SettingsAction::checkUpdate},
        ActionCase{"profileUpdated", map({{"action", "profileUpdated"}}),
                   SettingsAction::profileUpdated},
        ActionCase{"localeChanged", map({{"action", "localeChanged"}, {"code", "en"}}),
                   SettingsAction::localeChanged, "en"},
        ActionCase{"hashPayload", QVariantHash{{"action", "logout"}}, SettingsAction::logout},
        ActionCase{"localeWithoutCode", map({{"action", "localeChanged"}}), SettingsAction::none},
        ActionCase{"localeEmptyCode", map({{"action", "localeChanged"}, {"code", ""}}),
                   SettingsAction::none},
        ActionCase{"localeNumberCode", map({{"action", "localeChanged"}, {"code", 7}}),
                   SettingsAction::none},
        ActionCase{"unknownAction", map({{"action", "reboot"}}), SettingsAction::none},
        ActionCase{"actionNotText", map({{"action", 1}}), SettingsAction::none},
        ActionCase{"wrongCase", map({{"action", "Logout"}}), SettingsAction::none},
        ActionCase{"noAction", map({}), SettingsAction::none},
        ActionCase{"notAMap", QVariant(QStringLiteral("logout")), SettingsAction::none},
        ActionCase{"nothing", QVariant(), SettingsAction::none}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::shell
