#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "core/navigation/nav_config.h"
#include "core/shell/glyph_painter.h"

namespace app {

struct ActiveMeeting;

// The main shell's decisions, kept apart from its widgets.
namespace shell {

// The four branches of the shell route, in branch order.
enum Branch { kMessages = 0, kContacts = 1, kMeetings = 2, kProfile = 3 };
inline constexpr int kBranchCount = 4;

struct NavItem {
    GlyphPainter::Glyph icon;  // drawn filled as the active icon
    QString label;             // translated when built
};

struct NavEntry {
    int branchIndex;
    NavItem item;
};

// The item of each branch, its label looked up now (so it follows the language).
NavItem navItem(int branchIndex);

// The entries the server's switches leave, in branch order; meetings and profile always stay, so
// the list is never empty.
std::vector<NavEntry> visibleNavEntries(const NavConfig& config);

// The side bar's tiles: every entry but the profile (the avatar and the settings button open the
// profile sheet instead).
std::vector<NavEntry> sidebarEntries(const std::vector<NavEntry>& entries);

// Where the shell moves after the frame, or none: the first entry's branch when the current one
// is hidden, or when the wide layout shows the profile branch (it is no page there).
std::optional<int> branchCorrection(const std::vector<NavEntry>& entries, int currentBranch,
                                    bool wide);

// The bottom bar's selected position: the current branch among the entries, 0 when absent.
int displayIndex(const std::vector<NavEntry>& entries, int currentBranch);

// Only the messages entry carries the unread count.
int badgeCountFor(int branchIndex, int totalUnread);

// The badge text: none below 1, the count up to 99, "99+" from 100.
std::optional<QString> badgeText(int count);

// What the wide layout shows beside the side bar.
enum class Content { branchPage, chatLayout, contactLayout };
Content contentFor(int branchIndex);

// A tap on a side-bar entry while |meeting| is or is not embedded.
struct SelectOutcome {
    std::optional<bool> setMeetingVisible;  // the flag to set on the active meeting, if any
    bool switchBranch = true;
};
SelectOutcome sidebarSelect(int branchIndex, const std::optional<ActiveMeeting>& meeting);

// A "settingsAction" message from a secondary window.
struct SettingsAction {
    enum Kind { none, logout, checkUpdate, profileUpdated, localeChanged };
    Kind kind = none;
    QString code;  // the language code for localeChanged
};
// Anything that is not a map, or whose "action" (or, for localeChanged, "code") is missing, empty,
// unknown or not text, gives none.
SettingsAction parseSettingsAction(const QVariant& payload);

}  // namespace shell
}  // namespace app
