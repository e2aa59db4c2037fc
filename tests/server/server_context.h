#pragma once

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
};

}  // namespace testserver
