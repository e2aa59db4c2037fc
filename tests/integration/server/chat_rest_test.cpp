/*
 * Exercises the chat REST calls: paging, revoking, deleting, listing and the life of a group. The
 * fixture prepares a group of alice and bob with ten numbered messages and signs in as alice, and
 * the tests address those messages through their position in ids. Actions go through api, and
 * their effects are then checked in three places: the REST reply, the server's store and, where
 * others must be told, a WebSocket opened for another member before the action.
 */
#include "server_fixture.h"
#include "ws_test_client.h"

#include <QJsonArray>
#include <optional>

namespace server_tests {
namespace {

using namespace testserver;

class ChatRestTest : public ServerFixture {
protected:
    // Messages "1" to "10" alternate between the two members: odd numbers come from alice, even
    // ones from bob. As ids starts at index 0, ids[0], ids[6] and ids[8] are alice's and ids[9] is
    // bob's. The revoke, delete and unread tests depend on this pattern.
    void SetUp() override {
        ServerFixture::SetUp();
        alice = idOf("alice");
        bob = idOf("bob");
        conversation =
            server.store()
                .addConversation(conversation_type::kGroup, "paging", alice, {alice, bob})
                .id;
        for (int i = 1; i <= kMessages; ++i)
            ids.append(
                server.postMessage(conversation, i % 2 ? alice : bob, QString::number(i)).id);
        signInAs("alice");
    }

    // Keeps the order in which the server sent the messages, so comparing the result with an
    // expected list checks the sorting as well as the content.
    QList<qint64> listIds(const ApiResult& r) const {
        QList<qint64> result;
        for (const QJsonValue& m : r.dataObject().value("list").toArray())
            result.append(qint64(m.toObject().value("id").toDouble()));
        return result;
    }
    QString messagesPath(const QString& query) const {
        return QStringLiteral("/conversations/%1/messages?%2").arg(conversation).arg(query);
    }

    static constexpr int kMessages = 10;
    qint64 alice = 0;
    qint64 bob = 0;
    qint64 conversation = 0;
    QList<qint64> ids;  // oldest first
};

TEST_F(ChatRestTest, MessagePagesFollowTheCursors) {
    // "total" is the conversation's whole count whatever the cursor (clients compare it with what
    // they hold); "has_more" says whether the cursor's range goes on past the page.
    struct Case {
        QString query;
        QList<int> expected;  // 1-based positions in |ids|
        bool hasMore;
    };
    // Turns a message number into its id: id(5) is ids[4], the message whose text is "5".
    const auto id = [this](int position) { return ids[position - 1]; };
    // Both cursors are exclusive. Pages run newest first, but with after_id alone they run oldest
    // first, away from the cursor. For example, after_id = id(3) leaves 4 to 10; page 2 of size 2
    // skips 4 and 5 and returns 6 and 7, and has_more is true because 8 to 10 remain. With both
    // cursors, id(2) and id(6), the range is 3 to 5 and comes newest first again.
    const Case cases[] = {
        {"page=1&page_size=3", {10, 9, 8}, true},
        {"page=2&page_size=3", {7, 6, 5}, true},
        {"page=4&page_size=3", {1}, false},
        {"page=5&page_size=3", {}, false},
        {"page=1&page_size=1", {10}, true},
        {QStringLiteral("page=1&page_size=50&before_id=%1").arg(id(5)), {4, 3, 2, 1}, false},
        {QStringLiteral("page=1&page_size=2&before_id=%1").arg(id(5)), {4, 3}, true},
        {QStringLiteral("page=1&page_size=50&before_id=%1").arg(id(1)), {}, false},
        {QStringLiteral("page=1&page_size=50&after_id=%1").arg(id(7)), {8, 9, 10}, false},
        {QStringLiteral("page=1&page_size=2&after_id=%1").arg(id(3)), {4, 5}, true},
        {QStringLiteral("page=2&page_size=2&after_id=%1").arg(id(3)), {6, 7}, true},
        {QStringLiteral("page=1&page_size=50&after_id=%1").arg(id(10)), {}, false},
        {QStringLiteral("page=1&page_size=50&after_id=%1&before_id=%2").arg(id(2)).arg(id(6)),
         {5, 4, 3},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const ApiResult r = api.get(messagesPath(c.query));
        ASSERT_EQ(r.code(), 0);
        QList<qint64> expected;
        for (int position : c.expected) expected.append(id(position));
        EXPECT_EQ(listIds(r), expected);
        EXPECT_EQ(r.dataObject().value("total").toInt(), kMessages);
        EXPECT_EQ(r.dataObject().value("has_more").toBool(), c.hasMore);
    }
}

TEST_F(ChatRestTest, PagingOlderHistoryReachesTheFirstMessage) {
    // Walks back with before_id as a chat does: every message comes exactly once, and the total
    // keeps saying how many there are, so a client never stops early.
    for (int i = 0; i < 190; ++i)
        server.postMessage(conversation, bob, QStringLiteral("more %1").arg(i));
    const int all = kMessages + 190;
    QList<qint64> seen;
    std::optional<qint64> before;
    // 200 messages at 50 a page take four requests, the fourth with has_more false. The limit of
    // ten keeps a server that never clears has_more from looping forever; the size check below
    // then fails.
    for (int guard = 0; guard < 10; ++guard) {
        const QString query = before ? QStringLiteral("page=1&page_size=50&before_id=%1").arg(*before)
                                     : QStringLiteral("page=1&page_size=50");
        const ApiResult r = api.get(messagesPath(query));
        ASSERT_EQ(r.code(), 0);
        EXPECT_EQ(r.dataObject().value("total").toInt(), all);
        const QList<qint64> page = listIds(r);
        seen += page;
        if (!r.dataObject().value("has_more").toBool()) break;
        // Without this check an empty page that still claims has_more would make last() read from
        // an empty list.
        ASSERT_FALSE(page.isEmpty());
        // Pages come newest first, so the last entry is the oldest one seen so far. The cursor
        // excludes it, which keeps it from appearing again on the next page.
        before = page.last();
    }
    // The count alone could hide a gap made up for by a repeat elsewhere, so the last message is
    // also compared with the first one ever posted.
    EXPECT_EQ(seen.size(), all);
    EXPECT_EQ(seen.last(), ids.first());
}

TEST_F(ChatRestTest, MessagesCarryTheirRecordShape) {
    const ApiResult r = api.get(messagesPath("page=1&page_size=1"));
    const QJsonObject m = r.dataObject().value("list").toArray().first().toObject();
    // The newest message is number 10, an even one, so its sender is bob.
    EXPECT_EQ(m.value("sender_id").toInteger(), bob);
    EXPECT_EQ(m.value("sender_name").toString(), "Bob Li");
    EXPECT_TRUE(m.value("created_at").toString().endsWith('Z'));
    // Tests only that each key is present: a null value passes, a key left out does not.
    for (const char* key :
         {"conversation_id", "sender_avatar", "type", "content", "file_url", "file_name",
          "file_size", "thumbnail_url", "reply_to_id", "at_users", "revoked_at"})
        EXPECT_TRUE(m.contains(key)) << key;
    // Without a query the server falls back to its own paging values, and the total is still the
    // whole count.
    EXPECT_EQ(api.get(QStringLiteral("/conversations/%1/messages").arg(conversation))
                  .dataObject()
                  .value("total")
                  .toInt(),
              10);

    signInAs("zhangwei");  // not a member
    EXPECT_NE(api.get(messagesPath("page=1")).code(), 0);
}

TEST_F(ChatRestTest, RevokeIsForTheSenderWithinTwoMinutes) {
    // The socket has to be open before the revoke, since the event goes out while the request is
    // handled.
    WsTestClient bobSocket;
    ASSERT_TRUE(bobSocket.open(server.hostWithPort(), tokenFor("bob")));

    const qint64 fresh = ids[8];  // sent by alice just now
    EXPECT_EQ(api.post(QStringLiteral("/messages/%1/revoke").arg(ids[9]), {}).code(), 10003)
        << "bob's message";
    EXPECT_EQ(api.post(QStringLiteral("/messages/%1/revoke").arg(fresh), {}).code(), 0);
    const auto revoked = bobSocket.take("message.revoked");
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->value("message_id").toInteger(), fresh);
    EXPECT_EQ(revoked->value("conversation_id").toInteger(), conversation);
    // A revoked message stays in the store and is only marked, unlike a deleted one.
    EXPECT_TRUE(server.store().message(fresh)->isRevoked());

    const qint64 old = ids[6];
    // Moves the creation time 121 seconds back, one second past the two-minute limit, so that the
    // test need not wait.
    server.store().message(old)->createdAt = QDateTime::currentDateTimeUtc().addSecs(-121);
    const ApiResult late = api.post(QStringLiteral("/messages/%1/revoke").arg(old), {});
    EXPECT_NE(late.code(), 0);
    EXPECT_FALSE(late.message().isEmpty());
    EXPECT_FALSE(server.store().message(old)->isRevoked());
}

TEST_F(ChatRestTest, DeleteRemovesTheMessageAndTellsMembers) {
    WsTestClient bobSocket;
    ASSERT_TRUE(bobSocket.open(server.hostWithPort(), tokenFor("bob")));
    // Message 1 is alice's own. After the delete the store no longer knows its id, the total drops
    // from 10 to 9, and a second delete fails because there is nothing left to remove.
    EXPECT_EQ(api.send("DELETE", QStringLiteral("/messages/%1").arg(ids[0])).code(), 0);
    const auto deleted = bobSocket.take("message.deleted");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->value("message_id").toInteger(), ids[0]);
    EXPECT_EQ(server.store().message(ids[0]), nullptr);
    EXPECT_EQ(api.get(messagesPath("page=1")).dataObject().value("total").toInt(), kMessages - 1);
    EXPECT_NE(api.send("DELETE", QStringLiteral("/messages/%1").arg(ids[0])).code(), 0);
}

TEST_F(ChatRestTest, ConversationListShowsUnreadAndMentions) {
    const ApiResult r = api.get("/conversations");
    ASSERT_EQ(r.code(), 0);
    // Names serve as keys, so two conversations with the same name would leave only the later one
    // here.
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue& v : r.data().toArray())
        byName.insert(v.toObject().value("name").toString(), v.toObject());
    ASSERT_TRUE(byName.contains("Bob Li")) << "a direct chat is named after the other person";
    EXPECT_EQ(byName["Bob Li"].value("type").toInt(), conversation_type::kDirect);
    EXPECT_EQ(byName["Bob Li"].value("unread_count").toInt(), 1);
    // A missing name yields an empty object, so the checks below would fail instead of crashing.
    const QJsonObject team = byName["项目组 Project Team"];
    EXPECT_GT(team.value("unread_count").toInt(), 0);
    EXPECT_TRUE(team.value("has_at").toBool());
    EXPECT_EQ(byName["周例会"].value("type").toInt(), conversation_type::kMeetingChat);
    EXPECT_EQ(byName["周例会"].value("meeting_id").toInt(), 1001);
    // Alice's own message 9 counts as having read everything before it, which leaves only bob's
    // message 10 unread.
    EXPECT_EQ(byName["paging"].value("unread_count").toInt(), 1)
        << "only bob's line after alice's own";
    EXPECT_EQ(byName["paging"].value("last_msg").toObject().value("content").toString(), "10");
}

TEST_F(ChatRestTest, GroupLifecycle) {
    WsTestClient linaSocket;
    ASSERT_TRUE(linaSocket.open(server.hostWithPort(), tokenFor("lina")));
    // The creator is not listed in member_ids but joins the group anyway: bob, lina and alice make
    // the 3 members expected below.
    const ApiResult created =
        api.post("/conversations",
                 {{"type", 2}, {"name", "新群"}, {"member_ids", QJsonArray{bob, idOf("lina")}}});
    ASSERT_EQ(created.code(), 0);
    const qint64 group = qint64(created.dataObject().value("id").toDouble());
    EXPECT_EQ(created.dataObject().value("member_count").toInt(), 3);
    EXPECT_EQ(linaSocket.take("notify.conversation_updated")->value("action").toString(),
              "created");

    EXPECT_EQ(
        api.get(QStringLiteral("/conversations/%1/members").arg(group)).data().toArray().size(), 3);
    EXPECT_EQ(
        api.send("PUT", QStringLiteral("/conversations/%1").arg(group), {{"name", "改名"}}).code(),
        0);

    // From here until alice signs in again, api acts as lina, a plain member. She may leave the
    // group but not dissolve it, and her leaving takes the members from 3 to 2.
    api.setToken(tokenFor("lina"));
    EXPECT_NE(api.send("DELETE", QStringLiteral("/conversations/%1").arg(group)).code(), 0)
        << "only the owner dissolves";
    EXPECT_EQ(api.send("DELETE", QStringLiteral("/conversations/%1/members/me").arg(group)).code(),
              0);
    EXPECT_EQ(server.store().conversation(group)->members.size(), 2);

    // Dissolving needs the owner, so alice has to be back before this delete. It removes the
    // conversation from the store for everyone.
    signInAs("alice");
    EXPECT_EQ(api.send("DELETE", QStringLiteral("/conversations/%1").arg(group)).code(), 0);
    EXPECT_EQ(server.store().conversation(group), nullptr);

    // A direct chat names its partner in target_user_id and takes no name; the reply shows the
    // partner's name to the caller. Asking again for the same partner must return the same id, not
    // open a second chat.
    const ApiResult direct = api.post("/conversations", {{"type", 1}, {"target_user_id", bob}});
    EXPECT_EQ(direct.code(), 0);
    EXPECT_EQ(direct.dataObject().value("name").toString(), "Bob Li");
    EXPECT_EQ(
        api.post("/conversations", {{"type", 1}, {"target_user_id", bob}}).dataObject().value("id"),
        direct.dataObject().value("id"))
        << "one direct chat per pair";
}

TEST_F(ChatRestTest, DeleteForMeHidesUntilTheNextMessage) {
    EXPECT_EQ(
        api.send("DELETE", QStringLiteral("/conversations/%1/for-me").arg(conversation)).code(), 0);
    // Fetches the list anew on each call, so the same check works before and after bob's message.
    auto listed = [&] {
        for (const QJsonValue& v : api.get("/conversations").data().toArray())
            if (v.toObject().value("id").toInteger() == conversation) return true;
        return false;
    };
    EXPECT_FALSE(listed());
    // The conversation was hidden only in alice's list and still accepts messages; a new one from
    // bob brings it back.
    server.postMessage(conversation, bob, "again");
    EXPECT_TRUE(listed());
}

}  // namespace
}  // namespace server_tests
