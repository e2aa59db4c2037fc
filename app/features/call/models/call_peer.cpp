/*
 * Reads a peer out of one JSON object with the shared field readers; their exceptions pass
 * through, so no half-read peer comes back.
 */
#include "features/call/models/call_peer.h"

#include "shared/models/json_fields.h"

namespace app {

CallPeer CallPeer::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    return CallPeer{.userId = readInt(json, QStringLiteral("user_id")),
                    .name = readText(json, QStringLiteral("name")),
                    .avatarUrl = readText(json, QStringLiteral("avatar_url"))};
}

}  // namespace app
