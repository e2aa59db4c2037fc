/*
 * Holds the shell's decisions as functions that touch no widget: which entries are shown, which
 * branch to move to, what a tap does to the meeting and what a settings message asks for.
 * visibleNavEntries builds the list that sidebarEntries, branchCorrection and displayIndex then
 * work on. Results are returned as values or optionals, and carrying them out is left to the
 * caller.
 */
#include "core/shell/shell_rules.h"

#include <QVariantMap>
#include <algorithm>

#include "core/i18n/i18n.h"
#include "features/meeting/providers/active_meeting.h"

namespace app::shell {

namespace {

constexpr int kMaxBadgeCount = 99;

// A text value of a message map, or empty when it is missing or not text.
QString textOf(const QVariantMap& map, const char* key) {
    // The type is checked first because toString would also turn a number into text, so 5 would
    // pass as "5".
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace

NavItem navItem(int branchIndex) {
    switch (branchIndex) {
        case kMessages:
            return {GlyphPainter::Glyph::chat, tr(QStringLiteral("nav.messages"))};
        case kContacts:
            return {GlyphPainter::Glyph::people, tr(QStringLiteral("contact.title"))};
        case kMeetings:
            return {GlyphPainter::Glyph::videoCamera, tr(QStringLiteral("nav.meetings"))};
        // The profile, and any index outside the four branches.
        default:
            return {GlyphPainter::Glyph::person, tr(QStringLiteral("profile.title"))};
    }
}

std::vector<NavEntry> visibleNavEntries(const NavConfig& config) {
    std::vector<NavEntry> entries;
    // Walking the branches by index keeps the entries in branch order, which branchCorrection
    // relies on when it takes the first one.
    for (int branch = 0; branch < kBranchCount; ++branch) {
        if (branch == kMessages && !config.imEnabled) continue;
        if (branch == kContacts && !config.contactEnabled) continue;
        entries.push_back({branch, navItem(branch)});
    }
    return entries;
}

std::vector<NavEntry> sidebarEntries(const std::vector<NavEntry>& entries) {
    std::vector<NavEntry> tiles;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(tiles),
                 [](const NavEntry& entry) { return entry.branchIndex != kProfile; });
    return tiles;
}

std::optional<int> branchCorrection(const std::vector<NavEntry>& entries, int currentBranch,
                                    bool wide) {
    // Guards front() below, which needs at least one entry.
    if (entries.empty()) return std::nullopt;
    const bool shown = std::any_of(entries.begin(), entries.end(), [&](const NavEntry& entry) {
        return entry.branchIndex == currentBranch;
    });
    // With messages switched off the list is 1, 2, 3, so a current branch 0 moves to 1. In a list
    // from visibleNavEntries the meetings come before the profile, so the first entry is not the
    // profile and the wide rule does not fire again on its own result.
    if (!shown || (wide && currentBranch == kProfile)) return entries.front().branchIndex;
    return std::nullopt;
}

int displayIndex(const std::vector<NavEntry>& entries, int currentBranch) {
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        // Gives the position in the list, not the branch: in the list 1, 2, 3 the branch 2 is at
        // position 1.
        if (entries[i].branchIndex == currentBranch) return i;
    }
    return 0;
}

int badgeCountFor(int branchIndex, int totalUnread) {
    return branchIndex == kMessages ? totalUnread : 0;
}

std::optional<QString> badgeText(int count) {
    if (count < 1) return std::nullopt;
    if (count > kMaxBadgeCount) return QStringLiteral("99+");
    return QString::number(count);
}

Content contentFor(int branchIndex) {
    switch (branchIndex) {
        case kMessages:
            return Content::chatLayout;
        case kContacts:
            return Content::contactLayout;
        default:
            return Content::branchPage;
    }
}

SelectOutcome sidebarSelect(int branchIndex, const std::optional<ActiveMeeting>& meeting) {
    // A tap on the meetings entry while the meeting is on screen changes nothing: no flag and no
    // switch. While it is hidden, the flag true brings it back and the branch stays.
    if (branchIndex == kMeetings && meeting) {
        // The meetings entry brings the embedded meeting back instead of leaving it.
        return {.setMeetingVisible = meeting->visible ? std::nullopt : std::optional<bool>(true),
                .switchBranch = false};
    }
    SelectOutcome outcome;
    // The other entries hide a visible meeting and still switch branch. A meeting already hidden
    // gets no flag, so nothing is set twice.
    if (meeting && meeting->visible) outcome.setMeetingVisible = false;
    return outcome;
}

SettingsAction parseSettingsAction(const QVariant& payload) {
    QVariantMap map;
    if (payload.typeId() == QMetaType::QVariantMap) {
        map = payload.toMap();
    } else if (payload.typeId() == QMetaType::QVariantHash) {
        // Both kinds of map are brought to one type, so the keys are read in one way below.
        const QVariantHash hash = payload.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it) map.insert(it.key(), it.value());
    } else {
        return {};
    }
    const QString action = textOf(map, "action");
    if (action == u"logout") return {SettingsAction::logout, {}};
    if (action == u"checkUpdate") return {SettingsAction::checkUpdate, {}};
    if (action == u"profileUpdated") return {SettingsAction::profileUpdated, {}};
    if (action == u"localeChanged") {
        const QString code = textOf(map, "code");
        // A language change without a code has nothing to switch to, so the whole message counts
        // as none.
        if (code.isEmpty()) return {};
        return {SettingsAction::localeChanged, code};
    }
    return {};
}

}  // namespace app::shell
