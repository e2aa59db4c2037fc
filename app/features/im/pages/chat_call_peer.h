#pragma once

#include <QList>
#include <QString>
#include <variant>

#include "features/call/models/call_peer.h"
#include "features/im/models/conversation_member_model.h"
#include "features/im/models/conversation_model.h"

namespace app {


// No peer: in a group nothing is said; in a direct chat the user is told none was found.
enum class CallPeerMissing { Silent, NotFound };

// The first member other than |me|; without one (members not loaded) a direct conversation's
// owner when that is someone else. A directory user is never picked by name: two people may
// share one.
std::variant<CallPeer, CallPeerMissing> resolveCallPeer(
    const ConversationModel& conversation, const QList<ConversationMemberModel>& members,
    qint64 me);

}  // namespace app
