/*
 * Checks what a user may do in the group settings, worked out from the member list and the user's
 * own id, and which badge key belongs to a role. Each rights case builds one rights object and
 * asks it all four questions. Whoever cannot be found in the list is treated like an ordinary
 * member: free to leave, but not to rename, mute or dissolve.
 */
#include <gtest/gtest.h>

#include "features/im/pages/group_settings_rights.h"

namespace app {
namespace {

constexpr qint64 kMe = 7;

// Places the tested user between two others, so the role has to be found by user id and not by
// position.
QList<ConversationMemberModel> membersWithMeAs(int role) {
    return {ConversationMemberModel{.userId = 1, .role = member_role::kOwner},
            ConversationMemberModel{.userId = kMe, .role = role},
            ConversationMemberModel{.userId = 9, .role = member_role::kMember}};
}

TEST(GroupSettingsRights, WhoMayDoWhat) {
    struct Case {
        const char* who;
        QList<ConversationMemberModel> members;
        qint64 me;
        bool rename, muteAll, dissolve, leave;
    };
    const QList<ConversationMemberModel> withoutMe{
        ConversationMemberModel{.userId = 1, .role = member_role::kOwner}};
    // In each row leaving is the opposite of dissolving: an owner can dissolve the group but not
    // leave it. The signed-out row has an owner in the list, yet id 0 matches nobody, so that role
    // grants nothing.
    const Case cases[] = {
        {"owner", membersWithMeAs(member_role::kOwner), kMe, true, true, true, false},
        {"manager", membersWithMeAs(member_role::kManager), kMe, true, true, false, true},
        {"member", membersWithMeAs(member_role::kMember), kMe, false, false, false, true},
        {"unknown role", membersWithMeAs(0), kMe, false, false, false, true},
        {"not in the list", withoutMe, kMe, false, false, false, true},
        {"members not loaded", {}, kMe, false, false, false, true},
        {"signed out", membersWithMeAs(member_role::kOwner), 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        const GroupSettingsRights r = GroupSettingsRights::of(c.members, c.me);
        EXPECT_EQ(r.canRename(), c.rename) << c.who;
        EXPECT_EQ(r.canMuteAll(), c.muteAll) << c.who;
        EXPECT_EQ(r.canDissolve(), c.dissolve) << c.who;
        EXPECT_EQ(r.canLeave(), c.leave) << c.who;
    }
}

TEST(GroupSettingsRights, RoleBadges) {
    struct Case {
        int role;
        const char* key;
    };
    // An empty key means no badge, which covers ordinary members and role values the code does not
    // know.
    const Case cases[] = {
        {member_role::kOwner, "im.roleOwner"},
        {member_role::kManager, "im.roleMember"},  // the packs' "admin"
        {member_role::kMember, ""},
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupSettingsRights::roleBadgeKey(c.role), QString::fromUtf8(c.key)) << c.role;
}

}  // namespace
}  // namespace app
