/*
 * Finds who a call from a chat should go to, trying the loaded members first and the
 * conversation's own fields after them.
 */
#include "features/im/pages/chat_call_peer.h"

namespace app {

std::variant<CallPeer, CallPeerMissing> resolveCallPeer(
    const ConversationModel& c, const QList<ConversationMemberModel>& members, qint64 me) {
    for (const ConversationMemberModel& m : members) {
        if (m.userId == me) continue;
        const QString name = m.displayName();
        return CallPeer{.userId = m.userId,
                        .name = name.isEmpty() ? c.displayName() : name,
                        .avatarUrl = m.userAvatar};
    }
    // Reached only when no other member was found, so a group with loaded members still gets a
    // peer.
    if (c.isGroup()) return CallPeerMissing::Silent;
    if (c.ownerId != 0 && c.ownerId != me)
        return CallPeer{.userId = c.ownerId, .name = c.displayName(), .avatarUrl = c.avatarUrl};
    return CallPeerMissing::NotFound;
}

}  // namespace app
