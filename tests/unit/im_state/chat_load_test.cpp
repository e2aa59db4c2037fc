/*
 * Checks how a chat is filled from the cache and the server, paged backwards and brought up to
 * date after failures and outages. A test prepares the fake server's messages, the cache and any
 * clear mark, awaits load or loadMore, and then compares the state with the requests recorded by
 * the fake. Pages hold 50 messages, which explains the cursors in the expected requests. The clear
 * mark and the cache must be prepared before load, because load starts from them. Entering the
 * conversation beforehand is what makes a load end in a read mark.
 */
#include <gtest/gtest.h>

#include <QList>
#include <set>

#include "core/i18n/err_message.h"
#include "tests/support/await.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace chat_load_test {

using testing_support::await;

constexpr qint64 kConv = 5;

// How a history request was moved: "newest", "after N" or "before N".
std::string describe(const FakeImRemote::HistoryCall& call) {
    // The text form lets a test compare the whole sequence of requests at once, including their
    // number and order.
    if (call.cursor.afterId) return "after " + std::to_string(*call.cursor.afterId);
    if (call.cursor.beforeId) return "before " + std::to_string(*call.cursor.beforeId);
    return "newest";
}

class ChatLoadTest : public ImStateFixture {
protected:
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        for (const auto& call : remote_->historyCalls) out.push_back(describe(call));
        return out;
    }
    // Puts server messages firstId.. into the cache, as an earlier run would have.
    void cacheHistory(qint64 firstId, int count) {
        QList<MessageModel> messages;
        for (int i = 0; i < count; ++i)
            messages.append(serverMessage(firstId + i, kConv, kBob, "cached", firstId + i));
        await(cache_->upsertAll(messages));
    }
    bool idsUnique() {
        std::set<qint64> ids;
        for (const MessageModel& m : chat(kConv).state().messages) {
            // insert reports false in second when the id was already in the set, so the first
            // repeated id ends the search.
            if (!ids.insert(m.id).second) return false;
        }
        return true;
    }
};

TEST_F(ChatLoadTest, FillsFromTheCacheFirstThenFetchesOnlyWhatIsNew) {
    struct Case {
        const char* name;
        int cached;        // cached messages 1..cached
        int onServer;      // server messages 1..onServer
        qint64 clearMark;  // 0: none
        std::vector<std::string> requests;
        qsizetype held;
        bool hasMore;
    };
    // A page of 50 means that more may follow, and a shorter one ends the catch-up. From 20 with
    // 150 on the server, the pages bring 50, 50 and 30 messages. In the self-heal case nothing is
    // newer than 200, yet only ten messages are held, so the newest page is fetched as well. After
    // a clear up to 100, only 101 to 120 are asked for.
    const Case cases[] = {
        {"first open, empty cache", 0, 120, 0, {"newest"}, 50, true},
        {"reopen with 3 newer", 50, 53, 0, {"after 50"}, 53, false},
        {"130 newer", 20, 150, 0, {"after 20", "after 70", "after 120"}, 150, false},
        {"small cache, nothing newer: self-heal", 10, 200, 0, {"after 200", "newest"}, 50, true},
        {"cleared, empty cache", 0, 120, 100, {"after 100"}, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        notifications_->enterConversation(kConv);  // on screen, so the load ends with a read mark
        remote_->addHistory(kConv, 1, c.onServer);
        if (c.clearMark > 0) await(cache_->clearUpTo(kConv, c.clearMark));
        if (std::string(c.name).starts_with("small cache")) {
            // These are 191 to 200, so the cache already ends at the server's newest message.
            // Caching 1 to 10 instead would start an ordinary catch-up.
            cacheHistory(191, 10);  // the newest ten
        } else {
            cacheHistory(1, c.cached);
        }

        std::vector<qsizetype> sizes;
        // Records the size at each state change, so that the stage between the cache and the
        // server's answer can be checked after the load is over.
        auto sub = chat(kConv).listen([&](const ChatState&, const ChatState& next) {
            sizes.push_back(next.messages.size());
        });
        await(chat(kConv).load());

        EXPECT_EQ(requests(), c.requests);
        const ChatState& s = chat(kConv).state();
        EXPECT_EQ(s.messages.size(), c.held);
        EXPECT_EQ(s.hasMore, c.hasMore);
        EXPECT_EQ(s.total, c.onServer);
        EXPECT_FALSE(s.isLoading);
        EXPECT_TRUE(idsUnique());
        if (c.cached > 0) {
            ASSERT_FALSE(sizes.empty());
            EXPECT_TRUE(std::find(sizes.begin(), sizes.end(), c.cached) != sizes.end())
                << "cache shown first";
        }
        const auto reads = socket_->sentOf("message.read");
        ASSERT_EQ(reads.size(), 1);
        EXPECT_EQ(reads[0].data.value("last_read_msg_id").toInteger(), s.messages.last().id);
    }
}

// The cache holds fewer messages than a page, which would normally lead to a request for the
// newest page. After a clear a short list is expected, and that page would reach back to 151 and
// show messages the cache no longer had.
TEST_F(ChatLoadTest, SelfHealIsSkippedAfterAClear) {
    remote_->addHistory(kConv, 1, 200);
    await(cache_->clearUpTo(kConv, 150));
    cacheHistory(191, 10);
    await(chat(kConv).load());
    EXPECT_EQ(requests(), (std::vector<std::string>{"after 200"}));
    EXPECT_EQ(chat(kConv).state().messages.size(), 10);
}

TEST_F(ChatLoadTest, PagesOlderHistoryUntilNothingIsLeft) {
    remote_->addHistory(kConv, 1, 120);
    await(chat(kConv).load());
    await(chat(kConv).loadMore());
    EXPECT_EQ(chat(kConv).state().messages.size(), 100);
    EXPECT_TRUE(chat(kConv).state().hasMore);
    await(chat(kConv).loadMore());
    EXPECT_EQ(chat(kConv).state().messages.size(), 120);
    EXPECT_FALSE(chat(kConv).state().hasMore);
    EXPECT_EQ(chat(kConv).state().messages.first().id, 1);
    await(chat(kConv).loadMore());  // no more history: nothing is asked
    // The load holds 71 to 120, the first older page 21 to 70 and the last one 1 to 20. The fourth
    // call adds no request.
    EXPECT_EQ(requests(), (std::vector<std::string>{"newest", "before 71", "before 21"}));
    EXPECT_TRUE(idsUnique());
}

TEST_F(ChatLoadTest, OlderPagesStopAtTheClearMark) {
    remote_->addHistory(kConv, 1, 600);
    await(cache_->clearUpTo(kConv, 500));
    await(chat(kConv).load());
    // The page after 550 is full, so one more request is needed to learn that nothing follows 600.
    EXPECT_EQ(requests(), (std::vector<std::string>{"after 500", "after 550", "after 600"}));
    EXPECT_EQ(chat(kConv).state().messages.size(), 100);
    // Everything older than 501 lies at or below the mark, so paging adds nothing and ends,
    // although the server still has 500 older messages.
    await(chat(kConv).loadMore());
    EXPECT_EQ(chat(kConv).state().messages.size(), 100);
    EXPECT_FALSE(chat(kConv).state().hasMore);
}

TEST_F(ChatLoadTest, OnlyOnePageAtATime) {
    remote_->addHistory(kConv, 1, 200);
    await(chat(kConv).load());
    // A QCoro task runs at once up to its first suspension, so the loading flag is already set
    // when the next line reads it. The second call finds the flag and returns without a request,
    // leaving two in all: the load and one page.
    QCoro::Task<void> first = chat(kConv).loadMore();
    EXPECT_TRUE(chat(kConv).state().isLoadingMore);
    await(chat(kConv).loadMore());
    await(std::move(first));
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(ChatLoadTest, AServerIgnoringCursorsCannotMakeTheChatLoopOrGrow) {
    struct Case {
        const char* name;
        bool ignoreAfter;
        bool ignoreBefore;
    };
    for (const Case& c :
         {Case{"after_id ignored", true, false}, Case{"before_id ignored", false, true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        remote_->addHistory(kConv, 1, 300);
        // The claimed total is far beyond the 300 messages there are, so comparing counts would
        // never end the paging. The chat has to stop because an answer brings nothing new.
        remote_->totalOverride = 10'000;
        remote_->ignoreAfterId = c.ignoreAfter;
        remote_->ignoreBeforeId = c.ignoreBefore;
        cacheHistory(1, 10);
        await(chat(kConv).load());
        for (int i = 0; i < 5; ++i) await(chat(kConv).loadMore());

        // One load and five calls for older pages must stay within a small number of requests,
        // whichever cursor is ignored.
        EXPECT_LE(remote_->historyCalls.size(), 12);
        EXPECT_TRUE(idsUnique());
        EXPECT_LE(chat(kConv).state().messages.size(), 300);
        if (c.ignoreBefore) {
            EXPECT_FALSE(chat(kConv).state().hasMore);
        }
    }
}

TEST_F(ChatLoadTest, FailuresKeepWhatIsShown) {
    remote_->addHistory(kConv, 1, 30);
    cacheHistory(1, 20);
    // One request is refused and the next succeeds, which is why the second load below works
    // without resetting this.
    remote_->failHistory = 1;
    await(chat(kConv).load());
    EXPECT_EQ(chat(kConv).state().messages.size(), 20);
    EXPECT_FALSE(chat(kConv).state().isLoading);
    // The server's word for the refusal, without the failure's own text.
    EXPECT_EQ(chat(kConv).state().error.value_or(""),
              "<load failed: " + app::errMessage(50001, QStringLiteral("busy")) + ">");
    EXPECT_TRUE(socket_->sentOf("message.read").isEmpty());

    await(chat(kConv).load());
    EXPECT_EQ(chat(kConv).state().messages.size(), 30);
    EXPECT_FALSE(chat(kConv).state().error);

    TearDown();
    SetUp();
    remote_->addHistory(kConv, 1, 130);
    await(chat(kConv).load());
    remote_->failHistory = 1;
    await(chat(kConv).loadMore());
    EXPECT_EQ(chat(kConv).state().error.value_or(""),
              "<load more failed: " + app::errMessage(50001, QStringLiteral("busy")) + ">");
    // A failed page must leave hasMore set and clear the loading flag, since either one would
    // block the retry that follows.
    EXPECT_TRUE(chat(kConv).state().hasMore);
    EXPECT_FALSE(chat(kConv).state().isLoadingMore);
    await(chat(kConv).loadMore());
    EXPECT_EQ(chat(kConv).state().messages.size(), 100);
}

TEST_F(ChatLoadTest, LocalMessagesSurviveAReloadAndNeverBecomeTheReadMark) {
    notifications_->enterConversation(kConv);
    remote_->addHistory(kConv, 1, 5);
    socket_->setConnected(false);
    chat(kConv).sendText("still mine");
    socket_->setConnected(true);
    cacheHistory(1, 3);
    await(chat(kConv).load());

    const ChatState& s = chat(kConv).state();
    ASSERT_EQ(s.messages.size(), 6);
    EXPECT_EQ(s.messages.last().content, "still mine");  // sent now, so newest
    EXPECT_TRUE(s.messages.last().sendFailed);
    const auto reads = socket_->sentOf("message.read");
    ASSERT_EQ(reads.size(), 1);
    // Six messages are held and the last one is local, so the mark must skip it and name message
    // 5.
    EXPECT_EQ(reads[0].data.value("last_read_msg_id").toInteger(), 5);
}

// An outage longer than the page limit: the newest page is shown and marked read, and paging back
// brings every message in between.
TEST_F(ChatLoadTest, AnOutageBeyondThePageLimitLeavesNoHole) {
    notifications_->enterConversation(kConv);
    // The gap after message 10 is 140 messages longer than the incremental pages can cover, so the
    // catch-up can't close it by going forward.
    const qint64 newest = 10 + ChatNotifier::kMaxIncrementalPages * ChatNotifier::kPageSize + 140;
    remote_->addHistory(kConv, 1, static_cast<int>(newest));
    cacheHistory(1, 10);
    await(chat(kConv).load());
    ASSERT_FALSE(chat(kConv).state().messages.isEmpty());
    EXPECT_EQ(chat(kConv).state().messages.last().id, newest);
    const auto reads = socket_->sentOf("message.read");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].data.value("last_read_msg_id").toInteger(), newest);

    // The guard ends the loop after 100 pages, so paging that never finishes fails the comparison
    // below instead of hanging the test.
    for (int guard = 0; guard < 100 && chat(kConv).state().hasMore; ++guard)
        await(chat(kConv).loadMore());
    QList<qint64> ids;
    for (const MessageModel& m : chat(kConv).state().messages) ids.append(m.id);
    QList<qint64> expected;
    for (qint64 id = 1; id <= newest; ++id) expected.append(id);
    // Comparing the full list of ids finds a hole, a duplicate and a wrong order alike.
    EXPECT_EQ(ids, expected);
}

// Past the page limit only the pending copies are kept from what is shown; the server copy of an
// earlier identical text, shown already, is not taken for a newer one that never arrived.
TEST_F(ChatLoadTest, BeyondThePageLimitAShownCopyDoesNotStandInForAnUndeliveredTwin) {
    notifications_->enterConversation(kConv);
    remote_->addHistory(kConv, 1, 10);
    await(chat(kConv).load());
    const qint64 outage = ChatNotifier::kMaxIncrementalPages * ChatNotifier::kPageSize + 90;
    remote_->addHistory(kConv, 11, static_cast<int>(outage));  // the pushes were lost
    // The outage fills ids 11 to 10 + outage, so this is the next free id and the newest message
    // on the server.
    const qint64 delivered = 11 + outage;
    MessageModel first = serverMessage(delivered, kConv, kMe, "ok");
    first.createdAt = QDateTime::currentDateTimeUtc();
    remote_->history[kConv].append(first);
    QJsonObject event = messageEvent(delivered, kConv, kMe, "ok");
    // The event and the server's record must carry the same creation time. It is the current time,
    // close to that of the identical text sent next, so the two copies differ in little but their
    // ids.
    event.insert("created_at", first.createdAt.toString(Qt::ISODateWithMs));
    socket_->dispatch("message.new", event);
    socket_->setConnected(false);
    chat(kConv).sendText("ok");  // the same again, and it never reaches the server
    socket_->setConnected(true);
    settle();

    await(chat(kConv).load());
    const MessageList messages = chat(kConv).state().messages;
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.contains(delivered));
    // The failed copy must still be there, last and with its negative id. Matching it with the
    // delivered "ok" would have removed a text the server never received.
    EXPECT_TRUE(messages.last().id < 0 && messages.last().sendFailed) << messages.last().id;
    EXPECT_EQ(messages.last().content, "ok");
}

// Messages that came over the socket after a failed resync do not hide the ones of the outage,
// more of them than the newest page holds.
TEST_F(ChatLoadTest, AFailedResyncIsTakenUpByTheNextLoad) {
    notifications_->enterConversation(kConv);
    remote_->addHistory(kConv, 1, 5);
    await(chat(kConv).load());
    remote_->addHistory(kConv, 6, 60);  // sent while the socket was down
    remote_->failHistory = 1;
    await(chat(kConv).load());
    remote_->addHistory(kConv, 66, 1);
    // Message 66 is now the newest one held, while 6 to 65 are missing. Asking only for what
    // follows 66 would bring nothing, and the newest page alone would start at 17 and leave out 6
    // to 16. The next load has to continue from before the failure.
    socket_->dispatch("message.new", messageEvent(66, kConv, kBob, "live", 66));
    settle();
    await(chat(kConv).load());
    QList<qint64> ids;
    for (const MessageModel& m : chat(kConv).state().messages) ids.append(m.id);
    QList<qint64> expected;
    for (qint64 id = 1; id <= 66; ++id) expected.append(id);
    EXPECT_EQ(ids, expected);
}

TEST_F(ChatLoadTest, MembersAndTheReceiptSwitchComeWithTheLoad) {
    ConversationMemberModel bob;
    bob.userId = kBob;
    remote_->members = {bob};
    remote_->receiptsEnabled = true;
    remote_->addHistory(kConv, 1, 3);
    await(chat(kConv).load());
    EXPECT_EQ(chat(kConv).state().members.size(), 1);
    EXPECT_TRUE(chat(kConv).state().readReceiptEnabled);

    // With the server's list emptied, a second request would show up as a member count of 0.
    remote_->members = {};
    await(chat(kConv).ensureMembersLoaded());  // held already: not asked again
    EXPECT_EQ(chat(kConv).state().members.size(), 1);

    // A reload whose member request fails keeps the members: read labels still have them.
    remote_->failMembers = true;
    await(chat(kConv).load());
    EXPECT_EQ(chat(kConv).state().members.size(), 1);
}

// Reading a chat on screen clears its unread count and "mentioned you" mark in the list; a load
// off screen reads nothing and leaves both.
TEST_F(ChatLoadTest, ALoadOnScreenClearsTheListsUnreadCountAndMentionMark) {
    for (const bool onScreen : {true, false}) {
        SCOPED_TRACE(onScreen ? "on screen" : "off screen");
        TearDown();
        SetUp();
        ConversationModel group = conversation(kConv, conversation_type::kGroup, "Team", 4);
        group.hasAt = true;
        remote_->conversations = {group};
        // The list must hold the group before the chat loads, since the load can only clear the
        // count and mark of an entry that exists.
        await(list().refresh());
        ASSERT_TRUE(listState().list[0].hasAt);
        remote_->addHistory(kConv, 1, 3);
        if (onScreen) notifications_->enterConversation(kConv);

        await(chat(kConv).load());
        // The list is updated after the load has finished, so its values are read only once
        // pending work is done.
        settle();
        EXPECT_EQ(socket_->sentOf("message.read").size(), onScreen ? 1 : 0);
        EXPECT_EQ(listState().list[0].unreadCount, onScreen ? 0 : 4);
        EXPECT_EQ(listState().list[0].hasAt, !onScreen);
    }
}

}  // namespace chat_load_test
}  // namespace app::testing
