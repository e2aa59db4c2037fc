#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/integration/im_state/im_state_server_fixture.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;
using namespace std::chrono_literals;

class ConversationListSyncTest : public ImStateServerFixture {
protected:
    int unread(qint64 conversationId) {
        const ConversationModel* c = listed(conversationId);
        return c ? c->unreadCount : -1;
    }
};

TEST_F(ConversationListSyncTest, UnreadCountsFollowMessagesServerCountsAndReadMarks) {
    server_.postMessage(team_, bob_, "before");
    await(list().refresh());
    ASSERT_EQ(listState().list.size(), 2);
    EXPECT_EQ(unread(team_), 1);
    EXPECT_EQ(listState().totalUnread(), 1);

    server_.postMessage(team_, carol_, "one");
    server_.postMessage(direct_, bob_, "two");
    ASSERT_TRUE(waitUntil([&] { return listState().totalUnread() == 3; }));
    EXPECT_EQ(unread(team_), 2);
    EXPECT_EQ(unread(direct_), 1);
    EXPECT_EQ(listed(direct_)->lastMsg->content, "two");

    server_.pushEvent(alice_, "unread.update",
                      QJsonObject{{"conversation_id", direct_}, {"unread_count", 4}});
    ASSERT_TRUE(waitUntil([&] { return unread(direct_) == 4; }));
    EXPECT_EQ(listState().totalUnread(), 6);

    // Opening the group marks it read on the server and in the list.
    notifications_.enterConversation(team_);
    await(chat(team_).load());
    const qint64 newest = server_.store().messages(team_).last().id;
    ASSERT_TRUE(waitUntil([&] {
        return server_.store().conversation(team_)->member(alice_)->lastReadMsgId == newest;
    }));

    // A new message while it is open is counted, then read at once.
    const qint64 next = server_.postMessage(team_, bob_, "while open").id;
    ASSERT_TRUE(waitUntil([&] {
        return server_.store().conversation(team_)->member(alice_)->lastReadMsgId == next;
    }));
    ASSERT_TRUE(waitUntil([&] { return unread(team_) == 0; }));
    settle();
    EXPECT_EQ(unread(team_), 0);
    EXPECT_EQ(listState().totalUnread(), 4);
}

TEST_F(ConversationListSyncTest, ADissolvedGroupLeavesTheList) {
    await(list().refresh());
    chat(team_);
    ASSERT_TRUE(listed(team_));
    EXPECT_TRUE(await(api_->dissolveConversation(team_)));
    ASSERT_TRUE(waitUntil([&] { return !listed(team_); }));
    EXPECT_TRUE(listed(direct_));
    EXPECT_TRUE(chat(team_).state().dissolved);
}

TEST_F(ConversationListSyncTest, EventsDuringARefreshAreNotLost) {
    server_.postMessage(team_, bob_, "first");
    const qint64 hello = server_.postMessage(direct_, bob_, "hello").id;
    await(list().refresh());
    ASSERT_EQ(unread(team_), 1);

    server_.script("GET", "/conversations", Script::delay(600).withTimes(1));
    QCoro::Task<void> refreshing = list().refresh();
    // Told while the refresh is on its way. The list's preview names no message, so the server is
    // asked again, as the real one would answer: the message is recalled there.
    server_.store().message(hello)->revokedAt = QDateTime::currentDateTimeUtc();
    server_.pushEvent(alice_, "message.revoked",
                      QJsonObject{{"conversation_id", direct_}, {"message_id", hello}});
    server_.pushEvent(alice_, "unread.update",
                      QJsonObject{{"conversation_id", direct_}, {"unread_count", 7}});
    // Stored before the reply is made, so the reply counts it already.
    server_.postMessage(team_, carol_, "during");
    ASSERT_TRUE(waitUntil([&] { return unread(direct_) == 7 && unread(team_) == 2; }));
    await(std::move(refreshing));

    EXPECT_TRUE(waitUntil([&] { return listed(direct_)->lastMsg->revoked; }, 3000ms));
    EXPECT_EQ(unread(direct_), 7);
    EXPECT_EQ(unread(team_), 2);  // counted once
    EXPECT_EQ(listed(team_)->lastMsg->content, "during");
}

TEST_F(ConversationListSyncTest, AMessageOfANewConversationBringsItIn) {
    await(list().refresh());
    const qint64 added = server_.store().addConversation(2, "Later", carol_, {alice_, carol_}).id;
    server_.postMessage(added, carol_, "welcome");
    ASSERT_TRUE(waitUntil([&] { return listed(added) != nullptr; }, 3000ms));
    EXPECT_EQ(unread(added), 1);
    EXPECT_EQ(listState().list.first().id, added);  // the newest preview comes first
}

TEST_F(ConversationListSyncTest, AReconnectRefreshesTheList) {
    await(list().refresh());
    const int before = server_.requestCount("GET", "/conversations");
    server_.closeWsConnections();
    ASSERT_TRUE(waitUntil(
        [&] { return server_.requestCount("GET", "/conversations") == before + 1; }, 5000ms));
}

}  // namespace
}  // namespace app::testing
