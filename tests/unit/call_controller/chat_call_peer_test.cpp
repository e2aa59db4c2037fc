/*
 * Table tests for two decisions behind a call made from a chat: whom resolveCallPeer picks from a
 * conversation, its members and the local user's id, and which call type a call record message
 * yields. Each row carries its input and expected result, and a failure prints the row's name or
 * content, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "features/im/models/message_model.h"
#include "features/im/pages/chat_call_peer.h"

namespace app {
namespace {

// The local user. A member with this id must not be picked as the peer, and an owner with this id
// is no fallback either.
constexpr qint64 kMe = 10;

ConversationMemberModel member(qint64 userId, const QString& userName, const QString& nickname = {},
                               const QString& avatar = {}) {
    ConversationMemberModel m;
    m.userId = userId;
    m.userName = userName;
    m.nickname = nickname;
    m.userAvatar = avatar;
    return m;
}

// A type of 1 marks the direct rows below and 2 the group row. The owner matters for direct chats,
// where it stands in when no other member is listed.
ConversationModel conversation(int type, const QString& name, qint64 ownerId,
                               const QString& avatar = {}) {
    return ConversationModel{
        .id = 5, .type = type, .name = name, .avatarUrl = avatar, .ownerId = ownerId};
}

TEST(ChatCallPeer, WhomAChatCalls) {
    using Result = std::variant<CallPeer, CallPeerMissing>;
    struct Case {
        const char* name;
        ConversationModel conv;
        QList<ConversationMemberModel> members;
        Result expected;
    };
    // Id 20 owns it, and the name "Bob" differs from the members' "bob" and "Bobby", so each
    // expected name shows which source was used.
    const ConversationModel direct =
        conversation(1, QStringLiteral("Bob"), 20, QStringLiteral("/c.png"));
    const ConversationModel mine = conversation(1, QStringLiteral("Bob"), kMe);
    const ConversationModel group = conversation(2, QStringLiteral("Team"), kMe);
    const Case cases[] = {
        {"the other member, by nickname",
         direct,
         {member(kMe, "me"), member(20, "bob", "Bobby", "/b.png")},
         CallPeer{20, "Bobby", "/b.png"}},
        {"the other member, by user name", direct, {member(20, "bob")}, CallPeer{20, "bob", ""}},
        {"a member without a name takes the conversation's",
         direct,
         {member(20, "")},
         CallPeer{20, "Bob", ""}},
        // A directory user named "Bob" is not asked: the owner is the other side.
        {"members not loaded: the owner, with the conversation's face",
         direct,
         {},
         CallPeer{20, "Bob", "/c.png"}},
        {"only me and I own it: not found", mine, {member(kMe, "me")}, CallPeerMissing::NotFound},
        {"nothing known: not found", conversation(1, "Bob", 0), {}, CallPeerMissing::NotFound},
        {"a call record in a group calls the first other member",
         group,
         {member(kMe, "me"), member(30, "carol"), member(20, "bob")},
         CallPeer{30, "carol", ""}},
        {"a group without others: silent", group, {member(kMe, "me")}, CallPeerMissing::Silent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveCallPeer(c.conv, c.members, kMe), c.expected) << c.name;
}

TEST(ChatCallPeer, ACallRecordCallsBackWithItsOwnType) {
    struct Case {
        QString content;
        int type;
    };
    // Only a readable type is taken over, as in the first row, where 2 comes back despite the
    // other keys. A missing type or text that does not parse gives 1.
    const Case cases[] = {
        {R"({"type":2,"status":3,"duration":125})", 2},
        {R"({"type":1})", 1},
        {R"({"status":3})", 1},  // no type: audio
        {QStringLiteral("not json"), 1},
    };
    for (const Case& c : cases) {
        MessageModel m;
        m.type = message_type::kCallRecord;
        m.content = c.content;
        EXPECT_EQ(m.callType(), c.type) << c.content.toStdString();
    }
}

}  // namespace
}  // namespace app
