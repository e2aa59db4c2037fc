#include <gtest/gtest.h>

#include <QJsonArray>
#include <set>

#include "tests/integration/im_state/im_state_server_fixture.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;
using namespace std::chrono_literals;

class ChatSyncTest : public ImStateServerFixture {
protected:
    QList<qint64> post(qint64 conversationId, int count, qint64 sender = 0) {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            ids.append(server_
                           .postMessage(conversationId, sender ? sender : bob_,
                                        QStringLiteral("m%1").arg(i))
                           .id);
        }
        return ids;
    }
    // The server's record of a message, as a chat or the cache holds it.
    MessageModel recordOf(qint64 id) {
        return MessageModel::fromJson(server_.json().message(*server_.store().message(id)));
    }

    const MessageList& messages(qint64 conversationId) {
        return chat(conversationId).state().messages;
    }
    bool idsAscendingAndUnique(qint64 conversationId) {
        qint64 previous = 0;
        for (const MessageModel& m : messages(conversationId)) {
            if (m.id <= previous) return false;
            previous = m.id;
        }
        return true;
    }
    QList<QJsonObject> framesFromAlice(const QString& event) { return frames_.value(event); }

    void SetUp() override {
        ImStateServerFixture::SetUp();
        QObject::connect(&server_, &testserver::TestServer::wsFrameReceived,
                         [this](qint64 user, const QString& event, const QJsonObject& data) {
                             if (user == alice_) frames_[event].append(data);
                         });
    }

    QHash<QString, QList<QJsonObject>> frames_;
};

TEST_F(ChatSyncTest, OpensFromTheCacheThenAsksOnlyForWhatIsNew) {
    const QList<qint64> ids = post(team_, 60);
    settle();  // the pushes of the posts are over before the chat exists
    QList<MessageModel> older;
    for (int i = 0; i < 30; ++i) older.append(recordOf(ids[i]));
    await(cache_->upsertAll(older));

    notifications_.enterConversation(team_);  // on screen, so the load ends with a read mark
    std::vector<qsizetype> shown;
    auto sub = chat(team_).listen(
        [&](const ChatState&, const ChatState& next) { shown.push_back(next.messages.size()); });
    await(chat(team_).load());

    ASSERT_FALSE(shown.empty());
    EXPECT_NE(std::find(shown.begin(), shown.end(), 30), shown.end());  // the cache came first
    EXPECT_EQ(messages(team_).size(), 60);
    EXPECT_TRUE(idsAscendingAndUnique(team_));
    EXPECT_EQ(historyRequests(), 1);
    ASSERT_TRUE(waitUntil([&] { return !framesFromAlice("message.read").isEmpty(); }));
    EXPECT_EQ(framesFromAlice("message.read").last().value("last_read_msg_id").toInteger(),
              ids.last());

    settle();
    EXPECT_EQ(await(cache_->countForConversation(team_)), 60);
}

TEST_F(ChatSyncTest, PagesBackThroughHistory) {
    post(team_, 120);
    settle();
    await(chat(team_).load());
    EXPECT_EQ(messages(team_).size(), 50);
    EXPECT_TRUE(chat(team_).state().hasMore);
    while (chat(team_).state().hasMore) await(chat(team_).loadMore());
    EXPECT_EQ(messages(team_).size(), 120);
    EXPECT_TRUE(idsAscendingAndUnique(team_));
    EXPECT_EQ(historyRequests(), 3);
}

TEST_F(ChatSyncTest, ASendWhileConnectedIsReplacedByItsEcho) {
    await(chat(team_).load());
    chat(team_).sendText("hello team", {bob_});
    ASSERT_EQ(messages(team_).size(), 1);
    EXPECT_TRUE(messages(team_)[0].isPending);

    ASSERT_TRUE(
        waitUntil([&] { return messages(team_).size() == 1 && messages(team_)[0].id > 0; }));
    const MessageModel& delivered = messages(team_)[0];
    EXPECT_FALSE(delivered.isPending);
    EXPECT_EQ(delivered.content, "hello team");
    EXPECT_EQ(delivered.atUsers, QList<qint64>{bob_});
    EXPECT_EQ(server_.store().messages(team_).size(), 1);
    settle();
    EXPECT_EQ(await(cache_->countForConversation(team_)), 1);
}

TEST_F(ChatSyncTest, ASendWhileDisconnectedFailsAndIsRetriedAfterTheReconnect) {
    await(chat(team_).load());
    ws_->close();
    chat(team_).sendText("offline");
    ASSERT_EQ(messages(team_).size(), 1);
    EXPECT_TRUE(messages(team_)[0].sendFailed);
    const qint64 local = messages(team_)[0].id;

    chat(team_).resendLocal(local);  // still offline
    EXPECT_TRUE(messages(team_)[0].sendFailed);

    await(ws_->connect());
    ASSERT_EQ(ws_->status(), WsStatus::connected);
    chat(team_).resendLocal(local);
    EXPECT_FALSE(messages(team_)[0].sendFailed);
    ASSERT_TRUE(
        waitUntil([&] { return messages(team_).size() == 1 && messages(team_)[0].id > 0; }));
    EXPECT_EQ(server_.store().messages(team_).size(), 1);
    EXPECT_EQ(framesFromAlice("message.send").size(), 1);
}

TEST_F(ChatSyncTest, ASendWithoutAnEchoFailsAfterTheTimeLimit) {
    env_->echoTimeout = 300ms;
    await(chat(team_).load());
    server_.setWsSilent(true);
    chat(team_).sendText("into the void");
    EXPECT_FALSE(messages(team_)[0].sendFailed);
    ASSERT_TRUE(waitUntil([&] { return messages(team_)[0].sendFailed; }, 3000ms));
    EXPECT_TRUE(messages(team_)[0].isPending);
    EXPECT_LT(messages(team_)[0].id, 0);
}

TEST_F(ChatSyncTest, ASocketDropBeforeTheEchoFailsTheSend) {
    await(chat(team_).load());
    server_.setWsSilent(true);
    chat(team_).sendText("cut off");
    ws_->close();
    EXPECT_TRUE(waitUntil([&] { return messages(team_)[0].sendFailed; }));
}

TEST_F(ChatSyncTest, RecallWorksWithinTheTimeLimitOnly) {
    testserver::Message old;
    old.conversationId = team_;
    old.senderId = alice_;
    old.content = "from last week";
    old.createdAt = QDateTime::currentDateTimeUtc().addDays(-7);
    const qint64 oldId = server_.postMessage(old).id;
    const qint64 freshId = server_.postMessage(team_, alice_, "just now").id;
    settle();
    await(chat(team_).load());
    settle();

    EXPECT_FALSE(await(chat(team_).revokeMessage(oldId)));
    EXPECT_FALSE(messages(team_)[0].revokedAt);
    EXPECT_TRUE(await(chat(team_).revokeMessage(freshId)));
    EXPECT_TRUE(messages(team_)[1].revokedAt);

    settle();
    const QList<MessageModel> cached = await(cache_->queryByConversation(team_));
    ASSERT_EQ(cached.size(), 2);
    EXPECT_FALSE(cached[0].revokedAt);
    EXPECT_TRUE(cached[1].revokedAt);
}

TEST_F(ChatSyncTest, RecallsAndDeletionsOfOthersReachTheCache) {
    const QList<qint64> ids = post(team_, 3);
    settle();
    await(chat(team_).load());
    settle();

    server_.pushEvent(alice_, "message.revoked",
                      QJsonObject{{"message_id", ids[0]}, {"conversation_id", team_}});
    EXPECT_TRUE(await(chat(team_).deleteMessage(ids[1])));  // the server tells every member too
    server_.pushEvent(alice_, "message.deleted",
                      QJsonObject{{"message_id", ids[2]}, {"conversation_id", team_}});
    ASSERT_TRUE(
        waitUntil([&] { return messages(team_).size() == 1 && messages(team_)[0].revokedAt; }));

    settle();
    const QList<MessageModel> cached = await(cache_->queryByConversation(team_));
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached[0].id, ids[0]);
    EXPECT_TRUE(cached[0].revokedAt);
}

// The history page was computed before the recall and the deletion and arrives after them.
TEST_F(ChatSyncTest, ARecallOrDeletionDuringAFetchIsNotUndone) {
    const QList<qint64> ids = post(team_, 3);
    settle();
    QJsonArray before;
    for (qint64 id : ids) before.append(server_.json().message(*server_.store().message(id)));
    Script page = Script().withData(QJsonObject{{"list", before}, {"total", 3}}).withTimes(1);
    page.delayMs = 400;
    server_.script("GET", "/conversations/{id}/messages", page);

    QCoro::Task<void> loading = chat(team_).load();
    ASSERT_TRUE(waitUntil([&] { return historyRequests() == 1; }));
    server_.pushEvent(alice_, "message.revoked",
                      QJsonObject{{"message_id", ids[1]}, {"conversation_id", team_}});
    server_.pushEvent(alice_, "message.deleted",
                      QJsonObject{{"message_id", ids[2]}, {"conversation_id", team_}});
    settle();
    await(std::move(loading));
    settle();

    ASSERT_EQ(messages(team_).size(), 2);
    EXPECT_FALSE(messages(team_)[0].revokedAt);
    EXPECT_TRUE(messages(team_)[1].revokedAt);
    const QList<MessageModel> cached = await(cache_->queryByConversation(team_));
    ASSERT_EQ(cached.size(), 2);
    EXPECT_EQ(cached[1].id, ids[1]);
    EXPECT_TRUE(cached[1].revokedAt);
}

TEST_F(ChatSyncTest, AServerIgnoringCursorsDoesNotMakeTheChatLoop) {
    const QList<qint64> ids = post(team_, 80);
    settle();
    QJsonArray newest;
    for (int i = 30; i < 80; ++i)
        newest.append(server_.json().message(*server_.store().message(ids[i])));
    server_.script("GET", "/conversations/{id}/messages",
                   Script().withData(QJsonObject{{"list", newest}, {"total", 5000}}));
    QList<MessageModel> cachedOlder;
    for (int i = 0; i < 5; ++i) cachedOlder.append(recordOf(ids[i]));
    await(cache_->upsertAll(cachedOlder));

    await(chat(team_).load());
    for (int i = 0; i < 5; ++i) await(chat(team_).loadMore());

    EXPECT_LE(historyRequests(), 4);
    EXPECT_EQ(messages(team_).size(), 55);
    EXPECT_TRUE(idsAscendingAndUnique(team_));
    EXPECT_FALSE(chat(team_).state().hasMore);
}

TEST_F(ChatSyncTest, ALostEchoGivesOneDeliveredMessageAfterTheReconnect) {
    notifications_.enterConversation(team_);
    await(chat(team_).load());
    server_.setWsSilent(true);  // the echo is lost
    chat(team_).sendText("did it arrive");
    ASSERT_TRUE(waitUntil([&] { return server_.store().messages(team_).size() == 1; }));
    server_.setWsSilent(false);
    server_.closeWsConnections();
    ASSERT_TRUE(waitUntil([&] { return server_.wsConnectionCount(alice_) == 1; }, 5000ms));
    ASSERT_TRUE(waitUntil([&] { return messages(team_).contains(server_.store().lastMessage(team_)->id); },
                          5000ms));
    settle();
    ASSERT_EQ(messages(team_).size(), 1);
    EXPECT_FALSE(messages(team_)[0].sendFailed);
    EXPECT_FALSE(messages(team_)[0].isPending);
    EXPECT_EQ(framesFromAlice("message.send").size(), 1);
}

TEST_F(ChatSyncTest, AReconnectCatchesUpWithWhatWasMissed) {
    notifications_.enterConversation(team_);  // only a chat on screen reloads at once
    post(team_, 3);
    settle();
    await(chat(team_).load());
    ASSERT_EQ(messages(team_).size(), 3);

    server_.setWsSilent(true);  // these pushes are lost
    post(team_, 2);
    server_.setWsSilent(false);
    server_.closeWsConnections();
    ASSERT_TRUE(waitUntil([&] { return messages(team_).size() == 5; }, 5000ms));
    EXPECT_TRUE(idsAscendingAndUnique(team_));
}

}  // namespace
}  // namespace app::testing
