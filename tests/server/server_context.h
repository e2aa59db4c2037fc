#pragma once

#include "media_token.h"

namespace testserver {

class ChatEvents;
class OrgStore;
class TokenIssuer;
class WsHub;

// What the REST and WebSocket handlers share.
struct ServerContext {
    OrgStore& store;
    TokenIssuer& tokens;
    WsHub& hub;
    ChatEvents& events;
    MediaRoomSettings media;  // for the join replies of meetings and calls
};

}  // namespace testserver
