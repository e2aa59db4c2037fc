/*
 * Checks the conversation list: how it is loaded from the server, how socket events and local
 * actions change it between loads, and what notifications it raises. SetUp loads three
 * conversations from the fake remote; the tests then dispatch events or call the list's notifier
 * and compare order, unread counts and mention marks. The remote counts its list requests, which
 * shows when an event caused a refresh and when it was handled locally. The last tests cover what
 * depends on the list: the contact directory's groups and the notification lookup.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>
#include <map>
#include <set>

#include "core/i18n/err_message.h"
#include "features/contact/providers/contact_notifier.h"
#include "tests/support/await.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

constexpr qint64 kDirect = 1;
constexpr qint64 kTeam = 2;
constexpr qint64 kNameless = 3;

class ConversationListTest : public ImStateFixture {
protected:
    void SetUp() override {
        ImStateFixture::SetUp();
        // The team starts with two unread messages and a mention mark, so the tests can see each
        // of them cleared separately. The last arguments, 100, 50 and 10, set the preview times
        // that give the starting order.
        ConversationModel team = conversation(kTeam, conversation_type::kGroup, "Team", 2, 50);
        team.hasAt = true;
        remote_->conversations = {conversation(kDirect, conversation_type::kDirect, "Bob", 0, 100),
                                  team,
                                  conversation(kNameless, conversation_type::kGroup, "", 0, 10)};
        await(list().refresh());
        // Leaves out the load above, so a test counts just the requests made after SetUp.
        remote_->conversationCalls = 0;
    }

    // Returns a pointer into the current list, or null when the id is not there. A list change can
    // leave it dangling, so the tests look the conversation up again after each event.
    const ConversationModel* find(qint64 id) {
        for (const ConversationModel& c : listState().list) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }
    std::vector<qint64> order() {
        std::vector<qint64> ids;
        for (const ConversationModel& c : listState().list) ids.push_back(c.id);
        return ids;
    }
    // Keyed by id, so comparisons ignore the order, and a removed conversation shows up as a
    // missing key rather than as a zero.
    std::map<qint64, int> unreadCounts() {
        std::map<qint64, int> counts;
        for (const ConversationModel& c : listState().list) counts[c.id] = c.unreadCount;
        return counts;
    }
};

TEST_F(ConversationListTest, RefreshOrdersByNewestPreviewAndEventsKeepThePlaces) {
    EXPECT_EQ(order(), (std::vector<qint64>{kDirect, kTeam, kNameless}));
    EXPECT_EQ(listState().totalUnread(), 2);
    EXPECT_FALSE(listState().isLoading);

    // Time 200 is newer than the other previews, yet the conversation stays last: an event updates
    // the preview without sorting.
    socket_->dispatch("message.new", messageEvent(500, kNameless, kBob, "latest", 200));
    EXPECT_EQ(order(), (std::vector<qint64>{kDirect, kTeam, kNameless}));
    ASSERT_TRUE(find(kNameless)->lastMsg);
    EXPECT_EQ(find(kNameless)->lastMsg->content, "latest");

    // Gives the server's list the same preview, so the refresh sorts by 200, 100 and 50 and moves
    // this conversation to the front.
    remote_->conversations[2].lastMsg = find(kNameless)->lastMsg;
    await(list().refresh());
    EXPECT_EQ(order(), (std::vector<qint64>{kNameless, kDirect, kTeam}));
}

TEST_F(ConversationListTest, EventsChangeUnreadCountsAndMentionMarks) {
    struct Case {
        const char* name;
        const char* event;
        QJsonObject data;
        std::map<qint64, int> unread;
        std::set<qint64> mentioned;
    };
    QJsonObject mention = messageEvent(600, kNameless, kBob, "hi @me");
    // Being named in at_users is what sets the mark; the text is not what decides, as the second
    // event, which names user 33, shows.
    mention["at_users"] = QJsonArray{kMe};
    QJsonObject otherMention = messageEvent(600, kNameless, kBob, "hi @someone");
    otherMention["at_users"] = QJsonArray{33};
    const Case cases[] = {
        {"someone else's message",
         "message.new",
         messageEvent(600, kDirect, kBob, "hi"),
         {{kDirect, 1}, {kTeam, 2}, {kNameless, 0}},
         {kTeam}},
        {"mention of me",
         "message.new",
         mention,
         {{kDirect, 0}, {kTeam, 2}, {kNameless, 1}},
         {kTeam, kNameless}},
        {"mention of another",
         "message.new",
         otherMention,
         {{kDirect, 0}, {kTeam, 2}, {kNameless, 1}},
         {kTeam}},
        {"my own message",
         "message.new",
         messageEvent(600, kTeam, kMe, "mine"),
         {{kDirect, 0}, {kTeam, 2}, {kNameless, 0}},
         {}},
        {"conversation 0",
         "message.new",
         messageEvent(600, 0, kBob, "lost"),
         {{kDirect, 0}, {kTeam, 2}, {kNameless, 0}},
         {kTeam}},
        {"server count",
         "unread.update",
         QJsonObject{{"conversation_id", kTeam}, {"unread_count", 7}},
         {{kDirect, 0}, {kTeam, 7}, {kNameless, 0}},
         {kTeam}},
        {"server count missing",
         "unread.update",
         QJsonObject{{"conversation_id", kTeam}},
         {{kDirect, 0}, {kTeam, 0}, {kNameless, 0}},
         {kTeam}},
        {"dissolved",
         "notify.conversation_updated",
         QJsonObject{{"conversation_id", kTeam}, {"action", "dissolved"}},
         {{kDirect, 0}, {kNameless, 0}},
         {}},
        {"dissolved elsewhere",
         "notify.conversation_updated",
         QJsonObject{{"conversation_id", 99}, {"action", "dissolved"}},
         {{kDirect, 0}, {kTeam, 2}, {kNameless, 0}},
         {kTeam}},
        {"unknown action",
         "notify.conversation_updated",
         QJsonObject{{"conversation_id", kTeam}, {"action", "renamed"}},
         {{kDirect, 0}, {kTeam, 2}, {kNameless, 0}},
         {kTeam}},
    };
    const QList<ConversationModel> initial = remote_->conversations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events change the list for good, so each case starts again from the same server data.
        // Without this the count of one case would carry over into the next.
        remote_->conversations = initial;
        await(list().refresh());  // back to the server's list before each case
        socket_->dispatch(c.event, c.data);
        EXPECT_EQ(unreadCounts(), c.unread);
        std::set<qint64> mentioned;
        for (const ConversationModel& conv : listState().list) {
            if (conv.hasAt) mentioned.insert(conv.id);
        }
        EXPECT_EQ(mentioned, c.mentioned);
    }
    QTest::qWait(50);
    // The loop refreshes once for each of the ten cases, so a total of ten means that no event had
    // added a request by the end of the wait.
    EXPECT_EQ(remote_->conversationCalls, static_cast<int>(std::size(cases)));  // none of their own
}

// Only a recall of the previewed message marks the preview. The server's list names no message
// id, so a recall there asks the server again, whose preview says whether it was the newest.
TEST_F(ConversationListTest, ARecallMarksThePreviewOnlyWhenItWasThePreviewedMessage) {
    // The preview came from the server's list and has no message id to compare with 12345. The
    // list therefore leaves it unmarked and makes one request.
    socket_->dispatch("message.revoked",
                      QJsonObject{{"conversation_id", kTeam}, {"message_id", 12345}});
    EXPECT_FALSE(find(kTeam)->lastMsg->revoked);
    EXPECT_FALSE(find(kDirect)->lastMsg->revoked);
    EXPECT_TRUE(waitUntil([&] { return remote_->conversationCalls == 1; }, 2000ms));

    // A preview taken from an event does carry its id, so from here on a recall can be decided
    // locally: 899 is another message, 900 is the previewed one.
    socket_->dispatch("message.new", messageEvent(900, kTeam, kBob, "newest", 500));
    socket_->dispatch("message.revoked",
                      QJsonObject{{"conversation_id", kTeam}, {"message_id", 899}});
    EXPECT_FALSE(find(kTeam)->lastMsg->revoked);
    socket_->dispatch("message.revoked",
                      QJsonObject{{"conversation_id", kTeam}, {"message_id", 900}});
    EXPECT_TRUE(find(kTeam)->lastMsg->revoked);
    EXPECT_EQ(find(kTeam)->lastMsg->content, "newest");
}

TEST_F(ConversationListTest, NotificationsOfOthersMessagesNameSenderOrGroup) {
    struct Case {
        const char* name;
        QJsonObject data;
        // Empty when the message must not raise a notification.
        std::optional<Notified> expected;
    };
    QJsonObject mention = messageEvent(601, kTeam, kBob, "look");
    mention["at_users"] = QJsonArray{kMe, 33};
    const Case cases[] = {
        {"direct", messageEvent(600, kDirect, kBob, "hi"), Notified{"hi", kDirect, "Bob"}},
        {"group mention", mention, Notified{"Bob: look", kTeam, "[有人@我] Team"}},
        {"nameless group", messageEvent(602, kNameless, kBob, "yo"),
         Notified{"Bob: yo", kNameless, "<group chat>"}},
        {"not in the list", messageEvent(603, 77, kBob, "new"), Notified{"new", 77, "Bob"}},
        {"mine", messageEvent(604, kTeam, kMe, "self"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notifications pile up over the cases, so the earlier ones go before the next event.
        notified_.clear();
        socket_->dispatch("message.new", c.data);
        if (!c.expected) {
            EXPECT_TRUE(notified_.isEmpty());
            continue;
        }
        ASSERT_EQ(notified_.size(), 1);
        EXPECT_EQ(notified_[0].body, c.expected->body);
        EXPECT_EQ(notified_[0].conversationId, c.expected->conversationId);
        EXPECT_EQ(notified_[0].title, c.expected->title);
    }
}

TEST_F(ConversationListTest, WithoutASignedInUserEveryMessageIsSomeoneElses) {
    // With nobody signed in there is no id to compare the sender or at_users with. The message
    // from kMe therefore raises the count from 2 to 3 and notifies under the plain title, without
    // the mention prefix.
    user_.reset();
    QJsonObject data = messageEvent(600, kTeam, kMe, "x");
    data["at_users"] = QJsonArray{kMe};
    socket_->dispatch("message.new", data);
    EXPECT_EQ(find(kTeam)->unreadCount, 3);
    ASSERT_EQ(notified_.size(), 1);
    EXPECT_EQ(notified_[0].title, "Team");  // nobody is mentioned either
}

TEST_F(ConversationListTest, MessagesForUnknownConversationsRefreshOnceAfterTheBurst) {
    // Conversation 0 does not count as an unknown conversation, so even a long wait brings no
    // request.
    socket_->dispatch("message.new", messageEvent(600, 0, kBob, "no conversation"));
    QTest::qWait(700);
    EXPECT_EQ(remote_->conversationCalls, 0);

    for (int i = 0; i < 3; ++i) {
        socket_->dispatch("message.new", messageEvent(601 + i, 77, kBob, "new"));
        QTest::qWait(100);
    }
    // About 300 ms after the first message and 100 ms after the last, the refresh is still being
    // held back. One request then answers the whole burst, and the further 600 ms would reveal a
    // second one.
    EXPECT_EQ(remote_->conversationCalls, 0);
    EXPECT_TRUE(waitUntil([&] { return remote_->conversationCalls == 1; }, 2000ms));
    QTest::qWait(600);
    EXPECT_EQ(remote_->conversationCalls, 1);
}

TEST_F(ConversationListTest, MembershipChangesAndReconnectsRefresh) {
    socket_->dispatch("notify.conversation_updated",
                      QJsonObject{{"conversation_id", kTeam}, {"action", "member_added"}});
    socket_->dispatch("ws.reconnected");
    // The two events are not merged: each leads to its own request.
    EXPECT_TRUE(waitUntil([&] { return remote_->conversationCalls == 2; }));
}

TEST_F(ConversationListTest, ChangesDuringARefreshSurviveItsResult) {
    remote_->holdConversations = true;
    // Started but not awaited, the refresh stops at the held answer, so the events below arrive
    // while it is under way.
    QCoro::Task<void> refreshing = list().refresh();
    EXPECT_TRUE(listState().isLoading);

    // Two messages on different sides of the server's answer: 700 will be contained in it, 701
    // will not. A refresh that dropped the changes made meanwhile would lose 701, and one that
    // blindly added them again would count 700 twice.
    QJsonObject counted = messageEvent(700, kDirect, kBob, "already on the server", 300);
    socket_->dispatch("message.new", counted);
    socket_->dispatch("message.new",
                      messageEvent(701, kNameless, kBob, "not yet on the server", 400));
    // The count goes to 9 and the read mark then sets it to 0. The order matters: the result must
    // be 0, neither 9 nor the 2 in the server's answer.
    socket_->dispatch("unread.update",
                      QJsonObject{{"conversation_id", kTeam}, {"unread_count", 9}});
    socket_->dispatch("message.revoked",
                      QJsonObject{{"conversation_id", kTeam}, {"message_id", 5}});
    list().applyReadMark(kTeam);  // clears the mention mark after the server count

    // The server's answer already counts message 700, not message 701.
    QList<ConversationModel> answer = remote_->conversations;
    answer[0].unreadCount = 1;
    answer[0].lastMsg->content = "already on the server";
    // The same time as message 700, so the server's preview is as new as the event's.
    answer[0].lastMsg->createdAt = baseTime().addSecs(300);
    // The new answer is in place before the hold ends, so the waiting refresh receives this list.
    remote_->conversations = answer;
    remote_->holdConversations = false;
    await(std::move(refreshing));

    EXPECT_FALSE(listState().isLoading);
    // Still 1 and not 2: message 700 is counted once. The nameless conversation gets its 1 from
    // message 701, added to the server's 0.
    EXPECT_EQ(find(kDirect)->unreadCount, 1);
    EXPECT_EQ(find(kNameless)->unreadCount, 1);
    EXPECT_EQ(find(kNameless)->lastMsg->content, "not yet on the server");
    EXPECT_EQ(find(kTeam)->unreadCount, 0);
    EXPECT_FALSE(find(kTeam)->hasAt);
    // The recall of message 5 leaves the server's preview to the server's word.
    EXPECT_FALSE(find(kTeam)->lastMsg->revoked);

    // Once no refresh runs, later refreshes start from the server's word alone.
    await(list().refresh());
    // The server still reports 2, and the earlier read mark no longer overrides it.
    EXPECT_EQ(find(kTeam)->unreadCount, 2);
}

TEST_F(ConversationListTest, FailedRefreshKeepsTheListAndShowsTheError) {
    // A failure must end the loading state and set the error while the old conversations stay
    // visible; the next successful refresh clears the error.
    remote_->failConversations = true;
    await(list().refresh());
    EXPECT_EQ(order(), (std::vector<qint64>{kDirect, kTeam, kNameless}));
    EXPECT_FALSE(listState().isLoading);
    // The server's word for the refusal, without the failure's own text.
    EXPECT_EQ(listState().error.value_or(""),
              "<load failed: " + app::errMessage(50001, QStringLiteral("busy")) + ">");

    remote_->failConversations = false;
    await(list().refresh());
    EXPECT_FALSE(listState().error);
}

TEST_F(ConversationListTest, LocalChanges) {
    list().clearUnread(kTeam);
    EXPECT_EQ(find(kTeam)->unreadCount, 0);
    EXPECT_TRUE(find(kTeam)->hasAt);  // only a read mark clears it

    // A copy, so the change reaches the list through upsertConversation and not directly.
    ConversationModel renamed = *find(kTeam);
    renamed.name = "Team 2";
    list().upsertConversation(renamed);
    list().upsertConversation(conversation(40, conversation_type::kDirect, "Carol"));
    // A known id is replaced where it stands, a new one goes to the front.
    EXPECT_EQ(order(), (std::vector<qint64>{40, kDirect, kTeam, kNameless}));
    EXPECT_EQ(find(kTeam)->name, "Team 2");

    list().updateConversationName(kDirect, "Robert");
    list().removeConversation(40);
    EXPECT_EQ(find(kDirect)->name, "Robert");
    EXPECT_EQ(order(), (std::vector<qint64>{kDirect, kTeam, kNameless}));

    // The conversation leaves the list once the server has agreed. A refusal and a transport
    // failure both return false and leave the list as it is.
    EXPECT_TRUE(await(list().deleteForMe(kDirect)));
    EXPECT_EQ(order(), (std::vector<qint64>{kTeam, kNameless}));
    remote_->deleteForMeResult = false;
    EXPECT_FALSE(await(list().deleteForMe(kTeam)));
    EXPECT_FALSE(await(list().deleteForMe(-1)));  // transport failure
    EXPECT_EQ(order(), (std::vector<qint64>{kTeam, kNameless}));

    list().removeConversation(kTeam);
    list().removeConversation(kNameless);
    EXPECT_EQ(listState().totalUnread(), 0);
}

TEST_F(ConversationListTest, TheContactDirectorysGroupsFollowTheList) {
    auto groupIds = [&] {
        std::vector<qint64> ids;
        for (const ConversationModel& c : container_->readState(contactProvider).myGroups)
            ids.push_back(c.id);
        return ids;
    };
    // The direct conversation is left out: the directory takes over just the groups, in list
    // order, and a later removal reaches it without a reload.
    EXPECT_EQ(groupIds(), (std::vector<qint64>{kTeam, kNameless}));
    list().removeConversation(kTeam);
    EXPECT_EQ(groupIds(), (std::vector<qint64>{kNameless}));
}

TEST_F(ConversationListTest, NotificationLookupFollowsTheListUntilItGoes) {
    ASSERT_TRUE(notifications_->conversationLookup);
    EXPECT_EQ(notifications_->conversationLookup(kTeam)->name, "Team");
    EXPECT_FALSE(notifications_->conversationLookup(99));

    // Destroying the container must take back what the list had registered outside it, namely the
    // lookup and the socket handler. The notification service and the socket live on here and
    // would otherwise call into a destroyed object.
    container_.reset();
    EXPECT_FALSE(notifications_->conversationLookup);
    EXPECT_EQ(socket_->handlerCount("message.new"), 0);
}

}  // namespace
}  // namespace app::testing
