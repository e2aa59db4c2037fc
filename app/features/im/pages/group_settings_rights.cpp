/*
 * Derives a user's rights from the member rows and maps roles to badge keys, without keeping any
 * state.
 */
#include "features/im/pages/group_settings_rights.h"

namespace app {

GroupSettingsRights GroupSettingsRights::of(const QList<ConversationMemberModel>& members,
                                            qint64 currentUserId) {
    GroupSettingsRights rights;
    // An id of 0 gets no rights, even if a row carries 0 too.
    if (currentUserId == 0) return rights;
    for (const ConversationMemberModel& m : members) {
        if (m.userId != currentUserId) continue;
        if (m.role == member_role::kOwner) rights.isOwner = true;
        // An owner passes both tests, so isOwner implies isManager.
        if (m.role == member_role::kOwner || m.role == member_role::kManager)
            rights.isManager = true;
    }
    return rights;
}

QString GroupSettingsRights::roleBadgeKey(int role) {
    if (role == member_role::kOwner) return QStringLiteral("im.roleOwner");
    if (role == member_role::kManager) return QStringLiteral("im.roleMember");
    return {};
}

}  // namespace app
