/*
 * Declares the REST handlers for conversations and messages, which work on one shared
 * ServerContext.
 */
#pragma once

#include "rest_router.h"
#include "server_context.h"

namespace testserver {

struct Conversation;

// /conversations... and /messages/{id}...
class ChatApi {
public:
    // Counted from the message's creation time. The refusal text in revokeMessage() says "2
    // minutes" in words, so change both together.
    static constexpr qint64 kRevokeWindowSeconds = 120;
    static constexpr int kDefaultMessagesPageSize = 50;

    explicit ChatApi(ServerContext& context) : context_(context) {}
    void install(RestRouter& router);

private:
    // Result of a membership check: when conversation is null, failure holds the reply to send,
    // otherwise failure is not meant to be read. The pointer refers to the store's own record, so
    // writes through it take effect at once and it must not be used after the conversation is
    // removed.
    struct Access {
        Conversation* conversation = nullptr;
        RestReply failure;
    };
    // The conversation of the "{id}" parameter when the caller is one of its members.
    Access memberAccess(const RestRequest& request);
    bool canManage(const Conversation& conv, qint64 userId) const;

    RestReply list(const RestRequest& request);
    RestReply create(const RestRequest& request);
    RestReply rename(const RestRequest& request);
    RestReply dissolve(const RestRequest& request);
    RestReply hideForMe(const RestRequest& request);
    RestReply leave(const RestRequest& request);
    RestReply members(const RestRequest& request);
    RestReply muteAll(const RestRequest& request);
    RestReply messages(const RestRequest& request);
    RestReply deleteMessage(const RestRequest& request);
    RestReply revokeMessage(const RestRequest& request);

    ServerContext& context_;
};

}  // namespace testserver
