/*
 * Checks that nothing of one user's session reaches the next user on the same client. Alice fills
 * the chat, contact and meeting state, her session ends, and zhangwei signs in to the same
 * container, where the tests compare provider state, the requests the server recorded and the
 * message cache. The parameterized test runs once for each way a session can end. The other lets
 * an answer to Alice's request arrive late and looks at whose cache it changed.
 */
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <set>

#include "features/auth/providers/auth_notifier.h"
#include "features/contact/providers/selected_contact_notifier.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/services/chat_cache.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "tests/integration/contact_screens/contact_flow_fixture.h"

namespace app::login_testing {
namespace {

using testing_support::waitUntil;
using testserver::Script;

// The user asks for signOut; the other two are forced by the server through its answer to a
// profile request.
enum class SessionEnd { signOut, refusedRefresh, kicked };

// Gives each parameter a readable test name instead of an index.
std::string endName(const ::testing::TestParamInfo<SessionEnd>& info) {
    switch (info.param) {
        case SessionEnd::signOut:
            return "SignOut";
        case SessionEnd::refusedRefresh:
            return "RefusedRefresh";
        case SessionEnd::kicked:
            return "Kicked";
    }
    return "Unknown";
}

// The ids a request path names after |segment|: "/api/v1/conversations/3/messages" names 3.
std::set<qint64> named(const QList<testserver::RestRequest>& requests, const QString& segment) {
    // Needs digits right after the segment, then a slash or the end of the path. With
    // "conversations", a path ending in "/conversations/12" gives 12, while one ending in
    // "/conversations" gives nothing. The set keeps an id once however often it was requested.
    const QRegularExpression pattern(QStringLiteral("/%1/(\\d+)(/|$)").arg(segment));
    std::set<qint64> ids;
    for (const auto& request : requests) {
        const auto match = pattern.match(request.path);
        if (match.hasMatch()) ids.insert(match.captured(1).toLongLong());
    }
    return ids;
}

std::set<qint64> meetingIds(const MeetingListState& state) {
    std::set<qint64> ids;
    // Goes over pointers to the three lists so that none is copied; the result is their union.
    for (const auto* group : {&state.ongoing, &state.upcoming, &state.history})
        for (const MeetingModel& m : *group) ids.insert(m.id);
    return ids;
}

std::set<qint64> conversationIds(const ConversationListState& state) {
    std::set<qint64> ids;
    for (const ConversationModel& c : state.list) ids.insert(c.id);
    return ids;
}

// Alice uses what is hers, her session ends (each row a way it ends), and zhangwei signs in on the
// same client: he starts as a fresh run would, and nothing asks the server for Alice's things.
class SessionScopeTest : public ContactFlowTest {
protected:
    // Alice's chat with Sophie, loaded, and |text| sent in it (|sentId| once the server has it).
    void sendToSophie(const QString& text, ConversationModel& sophie, qint64& sentId) {
        // The results go out through reference parameters because ASSERT needs a function
        // returning void. A failed ASSERT ends only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        container().read(conversationListProvider).refresh();
        ASSERT_TRUE(
            waitUntil([&] { return listedNamed(QStringLiteral("Sophie Martin")).has_value(); }));
        sophie = *listedNamed(QStringLiteral("Sophie Martin"));
        ChatNotifier& chat = container().read(chatProvider(sophie.id));
        chat.load();
        ASSERT_TRUE(waitUntil([&] { return !chat.state().messages.isEmpty(); }));
        chat.sendText(text, {});
        // Matching text is not enough: the id must also be above 0, because callers go on to use
        // it as the server's id for the message.
        ASSERT_TRUE(waitUntil([&] {
            const MessageList& messages = chat.state().messages;
            return !messages.isEmpty() && messages.last().content == text &&
                   messages.last().id > 0;
        }));
        sentId = chat.state().messages.last().id;
    }
};

class SessionScopeFlowTest : public SessionScopeTest,
                             public ::testing::WithParamInterface<SessionEnd> {
protected:
    void endTheSession() {
        // Each branch prepares its scripts before the call that meets them, and all must end at
        // the login page.
        switch (GetParam()) {
            case SessionEnd::signOut: {
                bool done = false;
                // The container's notifier and the flag are parameters, not captures: the lambda
                // object is gone after this statement, while the coroutine may still be suspended.
                // Dropping the returned task does not stop it.
                [](AuthNotifier& auth, bool& flag) -> QCoro::Task<void> {
                    co_await auth.logout();
                    flag = true;
                }(container().read(authProvider), done);
                ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(10)));
                break;
            }
            case SessionEnd::refusedRefresh:
                // Two scripts work together: the profile request reports an expired token, and the
                // refresh that should renew it is refused.
                server_->script("POST", "/auth/refresh", Script::reply(20008, "refresh refused"));
                server_->script("GET", "/auth/profile", Script::reply(20002, "token expired"));
                container().read(authProvider).refreshProfile();
                break;
            case SessionEnd::kicked:
                server_->script("GET", "/auth/profile",
                                Script::reply(20001, "signed in elsewhere"));
                container().read(authProvider).refreshProfile();
                break;
        }
        ASSERT_TRUE(reaches("/login"));
        // Otherwise a refusal meant for Alice could meet zhangwei's sign-in.
        server_->clearScripts();
    }
};

TEST_P(SessionScopeFlowTest, TheNextUserStartsAsAFreshRunWould) {
    signInAt(kWide);
    const qint64 alice = userId("alice");

    // Alice's chat with Sophie, opened in the wide layout, and a message sent in it.
    ConversationModel sophie;
    qint64 sentId = 0;
    ASSERT_NO_FATAL_FAILURE(sendToSophie(QStringLiteral("only for Sophie"), sophie, sentId));
    // Copied now, because after the session ends the provider holds the next user's list.
    const std::set<qint64> alicesConversations =
        conversationIds(container().readState(conversationListProvider));
    container().read(selectedConvProvider).select(sophie);
    // The directory with a contact chosen, and the meeting list.
    container().read(contactProvider).refresh();
    ASSERT_TRUE(directoryLoaded());
    // first() needs a non-empty list, so the directory has to be loaded before this.
    container()
        .read(selectedContactProvider)
        .set(container().readState(contactProvider).users.first());
    MeetingListNotifier& meetings = container().read(meetingListProvider);
    meetings.refresh();
    // Waits for content too: with an empty list the check on Alice's meetings at the end would
    // pass without testing anything.
    ASSERT_TRUE(
        waitUntil([&] { return !meetings.state().isLoading && !meetings.state().isEmpty(); }));
    const std::set<qint64> alicesMeetings = meetingIds(meetings.state());

    endTheSession();
    // Cleared after the session has ended, so requests Alice rightly made, a logout among them, do
    // not count against the check on her id.
    server_->clearRequests();

    signInByClicks(QStringLiteral("zhangwei"));
    ASSERT_TRUE(reaches("/im"));
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    // Reaching the page is not taken as proof that the user is loaded, so that is waited for
    // separately before the id is read.
    ASSERT_TRUE(waitUntil([&] { return container().readState(authProvider).user.has_value(); }));
    const qint64 zhangwei = userId("zhangwei");
    EXPECT_EQ(container().readState(authProvider).user->id, zhangwei);
    EXPECT_EQ(container().read(imEnvironmentProvider).currentUserId(), zhangwei);

    // Each part as a fresh run has it.
    EXPECT_FALSE(container().readState(selectedConvProvider).has_value());
    EXPECT_FALSE(container().readState(selectedContactProvider).has_value());
    // Asks whether the provider still exists, which is the point here, and does not read its
    // state.
    EXPECT_FALSE(container().exists(chatProvider(sophie.id)))
        << "Alice's chat outlived her session";
    container().read(conversationListProvider).refresh();
    ASSERT_TRUE(
        waitUntil([&] { return !container().readState(conversationListProvider).list.isEmpty(); }));
    const std::set<qint64> his = conversationIds(container().readState(conversationListProvider));
    EXPECT_FALSE(his.contains(sophie.id));
    container().read(meetingListProvider).refresh();
    // Unlike the conversations above, this does not wait for entries, so zhangwei may have no
    // meetings at all.
    ASSERT_TRUE(waitUntil([&] { return !container().readState(meetingListProvider).isLoading; }));
    const std::set<qint64> hisMeetings = meetingIds(container().readState(meetingListProvider));
    // That no request comes cannot be polled for, so stray ones get a second to show up in the
    // record.
    QTest::qWait(1000);

    // Nothing of Alice's is asked for: not with her token, not by id.
    for (const auto& request : server_->requests())
        EXPECT_NE(request.userId, alice)
            << request.method.toStdString() << ' ' << request.path.toStdString();
    // Fails only for an id that is Alice's and not his. If she has {2, 3} and he has {2, 5}, a
    // request for 2 passes as shared and 5 as his own, while 3 fails.
    for (qint64 id : named(server_->requests(), QStringLiteral("conversations")))
        EXPECT_TRUE(his.contains(id) || !alicesConversations.contains(id))
            << "Alice's conversation " << id;
    for (qint64 id : named(server_->requests(), QStringLiteral("meetings")))
        EXPECT_TRUE(hisMeetings.contains(id) || !alicesMeetings.contains(id))
            << "Alice's meeting " << id;
}

// Answers of Alice's session that land after it ended touch nothing of it, and nothing of the next.
using SessionScopeLateAnswerTest = SessionScopeTest;

// The order is the point: the recall goes out, the session ends, zhangwei signs in, and the answer
// is then waited for. The write it causes must go to the user who asked, not to the one signed in
// by then.
TEST_F(SessionScopeLateAnswerTest, ARecallAnsweredAfterTheEndLeavesTheNextUsersCacheAlone) {
    signInAt(kWide);
    const qint64 alice = userId("alice");
    ConversationModel sophie;
    qint64 recalled = 0;
    ASSERT_NO_FATAL_FAILURE(sendToSophie(QStringLiteral("recalled late"), sophie, recalled));
    ChatNotifier& chat = container().read(chatProvider(sophie.id));

    // The recall is on its way while the server ends the session.
    constexpr int kAnswerDelayMs = 1500;
    server_->script("POST", "/messages/{id}/revoke", Script::delay(kAnswerDelayMs));
    // Empty until the answer comes, so a recall that failed can be told from one still under way.
    std::optional<bool> answered;
    // A QCoro task starts at once and runs to its first suspension, so the recall is begun before
    // the session is ended below.
    [](ChatNotifier& notifier, qint64 id, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await notifier.revokeMessage(id);
    }(chat, recalled, answered);
    server_->script("GET", "/auth/profile", Script::reply(20001, "signed in elsewhere"));
    container().read(authProvider).refreshProfile();
    ASSERT_TRUE(reaches("/login"));
    server_->clearScripts();
    signInByClicks(QStringLiteral("zhangwei"));
    ASSERT_TRUE(reaches("/im"));
    ASSERT_TRUE(waitUntil([&] { return container().readState(authProvider).user.has_value(); }));

    ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(*answered);

    // The recall is kept in Alice's own cache file, and in no one else's.
    const auto cachedFor = [&](qint64 user) {
        ChatCache::Settings mine;  // the client's own server and folder
        // Fixes the user id, so either user's cache can be read no matter who is signed in.
        mine.userId = [user] { return user; };
        ChatCache cache(std::move(mine));
        std::optional<QList<MessageModel>> rows;
        [](ChatCache& from, qint64 id, std::optional<QList<MessageModel>>& out)
            -> QCoro::Task<void> { out = co_await from.queryByConversation(id); }(cache, sophie.id,
                                                                                    rows);
        // The cache and rows are locals that the query uses, so the lambda waits here before
        // returning. It has a return value, which rules out ASSERT.
        EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }));
        return rows.value_or(QList<MessageModel>{});
    };
    const QList<MessageModel> hers = cachedFor(alice);
    const auto row = std::ranges::find(hers, recalled, &MessageModel::id);
    // Has to be an ASSERT, since the next line dereferences the iterator.
    ASSERT_NE(row, hers.end());
    EXPECT_TRUE(row->revokedAt.has_value()) << "the late recall missed Alice's cache";
    // Asks for the same conversation under his id: not even an unrecalled copy of Alice's messages
    // may be there.
    EXPECT_TRUE(cachedFor(userId("zhangwei")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, SessionScopeFlowTest,
                         ::testing::Values(SessionEnd::signOut, SessionEnd::refusedRefresh,
                                           SessionEnd::kicked),
                         endName);

}  // namespace
}  // namespace app::login_testing
