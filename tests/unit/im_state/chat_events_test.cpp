/*
 * Drives an open chat through socket events and checks the messages it holds, the cache, the read
 * marks it sends and the read positions of its members. A test first fills the chat with
 * holdMessages, then dispatches events on the fixture's socket and compares the chat state. State
 * changes are visible as soon as dispatch returns, while cache writes and the list's read mark
 * need settle first. Where a test runs several scenarios, it calls TearDown and SetUp itself, so
 * that each starts with new objects.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>

#include "tests/support/await.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

constexpr qint64 kConv = 5;

class ChatEventsTest : public ImStateFixture {
protected:
    // Holds server messages 1..3 and then the given local texts (pending, or failed when marked).
    void holdMessages(const std::vector<std::pair<QString, bool>>& local = {}) {
        remote_->addHistory(kConv, 1, 3);
        await(chat(kConv).load());
        for (const auto& [text, failed] : local) {
            // A text sent while the socket is down becomes a failed copy, and one sent while it is
            // up stays pending, since nothing here answers it. The connection is therefore set
            // before each send.
            socket_->setConnected(!failed);
            chat(kConv).sendText(text);
        }
        // The load and the sends above may have left frames behind. Clearing them lets a test
        // count only what its own events cause.
        socket_->setConnected(true);
        socket_->sent.clear();
    }

    const MessageList& messages() { return chat(kConv).state().messages; }

    // "id:content" for server messages, "pending:content" or "failed:content" for local ones.
    std::vector<std::string> shown() {
        // Local copies have ids that are not positive, so the sign of the id tells the two kinds
        // apart, and the failed flag then splits the local ones.
        std::vector<std::string> out;
        for (const MessageModel& m : messages()) {
            const QString head =
                m.id > 0 ? QString::number(m.id) : (m.sendFailed ? "failed" : "pending");
            out.push_back((head + ":" + m.content).toStdString());
        }
        return out;
    }
};

TEST_F(ChatEventsTest, NewMessagesAreAppendedAndReplaceMyMatchingLocalCopy) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, bool>> local;  // (text, failed)
        QJsonObject event;
        std::vector<std::string> expected;
    };
    // An echo replaces a local copy only when the sender is me and the text is equal, and it takes
    // away just one copy. A message whose id is held already is dropped and does not overwrite the
    // content, so message 2 stays "m2". With a failed and a pending copy of the same text, the
    // pending one goes, even though the failed one is older.
    const Case cases[] = {
        {"someone else's message",
         {{"hi", false}},
         messageEvent(10, kConv, kBob, "hi", 100),
         {"1:m1", "2:m2", "3:m3", "pending:hi", "10:hi"}},
        {"another conversation",
         {},
         messageEvent(10, kConv + 1, kBob, "x", 100),
         {"1:m1", "2:m2", "3:m3"}},
        {"delivered again",
         {},
         messageEvent(2, kConv, kBob, "again", 100),
         {"1:m1", "2:m2", "3:m3"}},
        {"my echo of one of two twins",
         {{"hi", false}, {"hi", false}},
         messageEvent(10, kConv, kMe, "hi", 100),
         {"1:m1", "2:m2", "3:m3", "pending:hi", "10:hi"}},
        {"my echo prefers a copy still pending",
         {{"hi", true}, {"hi", false}},
         messageEvent(10, kConv, kMe, "hi", 100),
         {"1:m1", "2:m2", "3:m3", "failed:hi", "10:hi"}},
        {"my echo replaces a failed copy",
         {{"hi", true}},
         messageEvent(10, kConv, kMe, "hi", 100),
         {"1:m1", "2:m2", "3:m3", "10:hi"}},
        {"my message from another device",
         {{"hi", false}},
         messageEvent(10, kConv, kMe, "other", 100),
         {"1:m1", "2:m2", "3:m3", "pending:hi", "10:other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already called SetUp for this test, so the objects are torn down before
        // they are built again. Without this, messages of one case would remain in the next.
        TearDown();
        SetUp();
        holdMessages(c.local);
        socket_->dispatch("message.new", c.event);
        EXPECT_EQ(shown(), c.expected);
    }
}

TEST_F(ChatEventsTest, AnEchoReplacesTheFirstOfTwinsFirst) {
    holdMessages({{"twin", false}, {"twin", false}});
    // Indexes 3 and 4 follow the three server messages. The ids are noted before the event,
    // because the twins have the same text and shown() could not tell which one was replaced.
    const qint64 first = messages()[3].id;
    const qint64 second = messages()[4].id;
    socket_->dispatch("message.new", messageEvent(10, kConv, kMe, "twin", 100));
    EXPECT_FALSE(messages().contains(first));
    EXPECT_TRUE(messages().contains(second));
    socket_->dispatch("message.new", messageEvent(11, kConv, kMe, "twin", 101));
    EXPECT_EQ(shown(), (std::vector<std::string>{"1:m1", "2:m2", "3:m3", "10:twin", "11:twin"}));
}

TEST_F(ChatEventsTest, NewMessagesAreCachedAndReadOnlyWhileTheConversationIsOpen) {
    holdMessages();
    socket_->dispatch("message.new", messageEvent(10, kConv, kBob, "closed", 100));
    EXPECT_TRUE(socket_->sentOf("message.read").isEmpty());

    notifications_->enterConversation(kConv);
    socket_->dispatch("message.new", messageEvent(11, kConv, kBob, "open", 101));
    // Message 10 came while the conversation was closed and caused no read mark, so the single
    // mark must name 11.
    const auto reads = socket_->sentOf("message.read");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].data, (QJsonObject{{"conversation_id", kConv}, {"last_read_msg_id", 11}}));

    settle();
    const QList<MessageModel> cached = await(cache_->queryByConversation(kConv));
    // Three messages from the load plus the two events: a message is cached whether or not the
    // conversation is open.
    ASSERT_EQ(cached.size(), 5);
    EXPECT_EQ(cached.last().content, "open");
}

TEST_F(ChatEventsTest, TheListsReadMarkComesAfterEveryHandlerOfTheEvent) {
    // Whichever registered first, the list's own +1 for the message must not survive the read mark.
    for (const bool chatFirst : {true, false}) {
        SCOPED_TRACE(chatFirst ? "chat registered first" : "list registered first");
        TearDown();
        SetUp();
        remote_->conversations = {conversation(kConv, conversation_type::kGroup, "Team", 4)};
        QJsonObject mention = messageEvent(10, kConv, kBob, "@me", 100);
        mention["at_users"] = QJsonArray{kMe};
        // Asking for the chat creates it and with it its event handlers. Doing so before or after
        // the list is first used gives the two registration orders under test.
        if (chatFirst) chat(kConv);
        await(list().refresh());
        holdMessages();
        notifications_->enterConversation(kConv);

        socket_->dispatch("message.new", mention);
        // The list had 4 unread and adds 1 for this message. The read mark is applied only after
        // dispatch is over; had it run inside the chat's handler, a list handler running later
        // would have raised the count from 0 to 1.
        EXPECT_EQ(listState().list[0].unreadCount, 5);  // not before the event is over
        EXPECT_TRUE(listState().list[0].hasAt);
        settle();
        EXPECT_EQ(listState().list[0].unreadCount, 0);
        EXPECT_FALSE(listState().list[0].hasAt);
    }
}

TEST_F(ChatEventsTest, ReadMarksNameTheNewestMessageTheServerKnows) {
    holdMessages({{"local", false}});
    chat(kConv).markRead();
    auto reads = socket_->sentOf("message.read");
    ASSERT_EQ(reads.size(), 1);
    // The local copy is the newest message held, but the server has never seen its id, so the mark
    // names message 3.
    EXPECT_EQ(reads[0].data.value("last_read_msg_id").toInteger(), 3);

    TearDown();
    SetUp();
    chat(kConv).markRead();  // nothing held
    chat(kConv).sendText("only local");
    chat(kConv).markRead();  // nothing the server knows
    settle();
    EXPECT_TRUE(socket_->sentOf("message.read").isEmpty());
}

TEST_F(ChatEventsTest, RecallsAndDeletionsReachTheCacheWhateverTheConversation) {
    holdMessages();
    settle();
    // This message is only in the cache, in a conversation whose chat is not involved. A recall
    // event carries no conversation id, so the cache has to be updated by message id alone.
    await(cache_->upsert(serverMessage(50, kConv + 1, kBob, "elsewhere")));

    socket_->dispatch("message.revoked", QJsonObject{{"message_id", 2}});
    socket_->dispatch("message.revoked", QJsonObject{{"message_id", 50}});
    socket_->dispatch("message.deleted", QJsonObject{{"message_id", 3}});
    // A zero id and a missing id must both change nothing, neither in the chat nor in the cache.
    socket_->dispatch("message.revoked", QJsonObject{{"message_id", 0}});
    socket_->dispatch("message.deleted", QJsonObject{});

    EXPECT_TRUE(messages()[1].revokedAt);
    EXPECT_FALSE(messages()[0].revokedAt);
    EXPECT_EQ(shown(), (std::vector<std::string>{"1:m1", "2:m2"}));
    settle();
    const QList<MessageModel> here = await(cache_->queryByConversation(kConv));
    // A recalled message stays in the cache with its revocation time, while a deleted one is
    // removed: of 1, 2 and 3, the first two are left.
    ASSERT_EQ(here.size(), 2);
    EXPECT_TRUE(here[1].revokedAt);
    const QList<MessageModel> there = await(cache_->queryByConversation(kConv + 1));
    ASSERT_EQ(there.size(), 1);
    EXPECT_TRUE(there[0].revokedAt);
}

TEST_F(ChatEventsTest, ReadPositionsOfOthersOnlyRise) {
    ConversationMemberModel bob;
    bob.userId = kBob;
    bob.lastReadMsgId = 5;
    ConversationMemberModel me;
    me.userId = kMe;
    me.lastReadMsgId = 9;
    remote_->members = {me, bob};
    holdMessages();

    struct Case {
        const char* name;
        QJsonObject data;
        qint64 bobReads;
    };
    // The cases share one chat and build on each other. The first raises Bob from 5 to 8, and each
    // later event must leave him there.
    const Case cases[] = {
        {"raised", {{"conversation_id", kConv}, {"user_id", kBob}, {"last_read_msg_id", 8}}, 8},
        {"lower", {{"conversation_id", kConv}, {"user_id", kBob}, {"last_read_msg_id", 6}}, 8},
        {"not a member",
         {{"conversation_id", kConv}, {"user_id", 77}, {"last_read_msg_id", 20}},
         8},
        {"other conversation",
         {{"conversation_id", kConv + 1}, {"user_id", kBob}, {"last_read_msg_id", 20}},
         8},
        {"no user", {{"conversation_id", kConv}, {"last_read_msg_id", 20}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        socket_->dispatch("message.read.notify", c.data);
        EXPECT_EQ(chat(kConv).state().members[1].lastReadMsgId, c.bobReads);
        EXPECT_EQ(chat(kConv).state().members[0].lastReadMsgId, 9);
    }

    EXPECT_EQ(chat(kConv).othersCount(), 1);
    EXPECT_EQ(chat(kConv).readCountOf(8), 1);
    EXPECT_EQ(chat(kConv).readCountOf(9), 0);  // my own position does not count
    EXPECT_EQ(chat(kConv).unreadersOf(9).size(), 1);
    EXPECT_TRUE(chat(kConv).readersOf(9).isEmpty());
}

// The counts are read for every bubble on every change, from positions sorted once per member
// list: each count asked after a notify must see the new position.
TEST_F(ChatEventsTest, ReadCountsFollowEveryRaisedPosition) {
    const auto member = [](qint64 userId, qint64 lastRead) {
        ConversationMemberModel m;
        m.userId = userId;
        m.lastReadMsgId = lastRead;
        return m;
    };
    // The others stand at 5, 5 and 12, and a member has read a message when the position is at
    // least its id. So 5 has three readers, 6 and 12 have one, and 13 has none.
    remote_->members = {member(kBob, 5), member(kMe, 30), member(31, 5), member(32, 12)};
    holdMessages();
    const auto readers = [this](qint64 id) { return int(chat(kConv).readersOf(id).size()); };

    struct Case {
        const char* name;
        qint64 raiseUser;  // 0: no notify before the counts
        qint64 raiseTo;
        std::vector<std::pair<qint64, int>> counts;  // message id, readers
    };
    // The order matters, since positions carry over from case to case. Raising user 31 to 12 gives
    // 5, 12, 12, so message 6 has two readers. Raising Bob to 40 gives 12, 12, 40, so 13 has one
    // and 41 none. The id -3 of a local message lies below every position and counts as read by
    // all three.
    const Case cases[] = {
        {"as loaded", 0, 0, {{-3, 3}, {5, 3}, {6, 1}, {12, 1}, {13, 0}, {30, 0}}},
        {"one raised past another", 31, 12, {{5, 3}, {6, 2}, {12, 2}, {13, 0}}},
        {"raised to the top", kBob, 40, {{5, 3}, {13, 1}, {40, 1}, {41, 0}}},
        {"mine raised does not count", kMe, 50, {{41, 0}, {50, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.raiseUser != 0) {
            socket_->dispatch("message.read.notify", {{"conversation_id", kConv},
                                                      {"user_id", c.raiseUser},
                                                      {"last_read_msg_id", c.raiseTo}});
        }
        EXPECT_EQ(chat(kConv).othersCount(), 3);
        for (const auto& [id, count] : c.counts) {
            EXPECT_EQ(chat(kConv).readCountOf(id), count) << "message " << id;
            EXPECT_EQ(readers(id), count) << "message " << id;
            // Readers and unreaders must split the three others completely, with nobody in both
            // lists or in neither.
            EXPECT_EQ(int(chat(kConv).unreadersOf(id).size()), 3 - count) << "message " << id;
        }
    }
}

TEST_F(ChatEventsTest, OnlyItsOwnDissolutionMarksTheChat) {
    holdMessages();
    socket_->dispatch("notify.conversation_updated",
                      {{"conversation_id", kConv}, {"action", "member_left"}});
    socket_->dispatch("notify.conversation_updated",
                      {{"conversation_id", kConv + 1}, {"action", "dissolved"}});
    // One event had the right conversation but another action, the other the right action but
    // another conversation. Both must match.
    EXPECT_FALSE(chat(kConv).state().dissolved);
    socket_->dispatch("notify.conversation_updated",
                      {{"conversation_id", kConv}, {"action", "dissolved"}});
    EXPECT_TRUE(chat(kConv).state().dissolved);
}

TEST_F(ChatEventsTest, ClearingLocalHistoryEmptiesTheChatAndStopsPaging) {
    holdMessages();
    await(cache_->clearUpTo(kConv + 1, 2));
    EXPECT_EQ(messages().size(), 3);
    await(cache_->clearUpTo(kConv, 3));
    // The chat learns of the clear from the cache and not from the call made here, so the test
    // polls for the result.
    EXPECT_TRUE(waitUntil([&] { return messages().isEmpty(); }));
    EXPECT_FALSE(chat(kConv).state().hasMore);
    EXPECT_EQ(chat(kConv).state().total, 0);
    // The server still has messages 1 to 3. Asking for older ones must not bring the cleared
    // messages back.
    await(chat(kConv).loadMore());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ChatEventsTest, AMalformedEventLeavesTheStateAndOtherHandlersRun) {
    holdMessages();
    int later = 0;
    // Registered after the chat's own handler, this one shows that a record rejected there does
    // not stop the event from reaching later handlers.
    socket_->on("message.new", [&](const QJsonObject&) { ++later; });
    QJsonObject bad = messageEvent(10, kConv, kBob, "x");
    bad["sender_id"] = "twenty";
    socket_->dispatch("message.new", bad);
    EXPECT_EQ(messages().size(), 3);
    EXPECT_EQ(later, 1);
}

// A chat out of sight reloads, and marks read, only once it is shown again.
TEST_F(ChatEventsTest, AReconnectReloadsTheChatOnScreenAndTheOthersWhenShown) {
    for (const bool onScreen : {true, false}) {
        SCOPED_TRACE(onScreen ? "on screen" : "out of sight");
        TearDown();
        SetUp();
        if (onScreen) notifications_->enterConversation(kConv);
        holdMessages();
        // The first load is forgotten here, so any call recorded from now on comes from the
        // reconnect. Messages 4 and 5 are then added on the server without a push.
        remote_->historyCalls.clear();
        remote_->addHistory(kConv, 4, 2);
        socket_->dispatch("ws.reconnected");
        if (!onScreen) {
            // Nothing is expected to happen, so there is no condition to wait for. The pause gives
            // an unwanted reload time to show itself.
            QTest::qWait(50);
            EXPECT_TRUE(remote_->historyCalls.empty());
            EXPECT_EQ(messages().size(), 3);
            EXPECT_TRUE(socket_->sentOf("message.read").isEmpty());
            chat(kConv).catchUp();  // shown, but in the background: still nothing
            notifications_->enterConversation(kConv);
            notifications_->inBackground = true;
            chat(kConv).catchUp();
            QTest::qWait(50);
            EXPECT_TRUE(remote_->historyCalls.empty());
            // The earlier catchUp calls each lacked something: first the conversation was not
            // entered, then the app was in the background. Only now do both conditions hold, and
            // the missed reload runs.
            notifications_->inBackground = false;
            chat(kConv).catchUp();
        }
        ASSERT_TRUE(waitUntil([&] { return messages().size() == 5; }));
        ASSERT_TRUE(waitUntil([&] { return !socket_->sentOf("message.read").isEmpty(); }));
        EXPECT_EQ(socket_->sentOf("message.read").last().data.value("last_read_msg_id").toInteger(),
                  5);
    }
}

}  // namespace
}  // namespace app::testing
