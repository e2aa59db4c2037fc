#pragma once

#include <QList>
#include <QString>

#include "features/im/models/conversation_member_model.h"

namespace app {

// What the signed-in user may do in a group, from the group's loaded members: owners and managers
// rename and mute everyone; the owner dissolves, everyone else leaves. A user missing from the
// list (or a list that failed to load) counts as a plain member.
struct GroupSettingsRights {
    bool isOwner = false;
    bool isManager = false;  // an owner counts as a manager

    static GroupSettingsRights of(const QList<ConversationMemberModel>& members,
                                  qint64 currentUserId);

    bool canRename() const { return isManager; }
    bool canMuteAll() const { return isManager; }
    bool canDissolve() const { return isOwner; }
    bool canLeave() const { return !isOwner; }

    // The translation key of a member's role badge: the owner's and the managers' ("im.roleMember"
    // reads "admin" in every pack); plain members carry none (empty).
    static QString roleBadgeKey(int role);
};

}  // namespace app
