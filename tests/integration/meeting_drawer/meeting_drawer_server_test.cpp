/*
 * Drives a meeting room page's drawer against a live test server and checks the outcome on both
 * sides, in the page's state and in the server's stores. The fixture lets bob join over HTTP, then
 * builds a container with the real room providers and a router whose location the private chat
 * tests read. Each test begins with openPage, which returns once the room is connected and both
 * people are listed, with the participants panel toggled. From there, input goes in as mouse
 * events or over bob's socket, and results are polled because they come back asynchronously.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/network/dio_client.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_api_room_remote.h"
#include "features/meeting/providers/ws_meeting_room_socket.h"
#include "features/meeting/widgets/room/drawer_action_button.h"
#include "features/meeting/widgets/room/meeting_drawer.h"
#include "features/meeting/widgets/room/participant_tile.h"
#include "tests/integration/meeting_room/meeting_room_server_fixture.h"
#include "tests/server/meeting_store.h"
#include "tests/server/script.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/builtin_texts.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;
using testserver::Script;

// Alice hosts her meeting with bob present and holds its room page embedded in a window, over a
// root router whose pages are "/" and "/im".
class MeetingDrawerServerTest : public MeetingRoomServerFixture {
protected:
    void SetUp() override {
        MeetingRoomServerFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run on a fixture that is half built.
        if (HasFatalFailure()) return;
        loadBuiltinTexts(prefs_, texts_.path());
        // The room's own providers, and the shared HTTP client for the messaging calls.
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            meetingRoomRemoteProvider.overrideWithValue(
                std::make_shared<MeetingApiRoomRemote>([this]() -> MeetingApi& { return *api_; })),
            meetingRoomSocketProvider.overrideWithValue(
                std::make_shared<WsMeetingRoomSocket>(*ws_)),
            meetingRoomEnvironmentProvider.overrideWithValue(env_),
            dioProvider.overrideWithValue(dio_),
        });
        // Bob is in the meeting before a page exists, because openPage waits for a participant
        // count of two.
        ASSERT_EQ(bobApi_.send("POST", QStringLiteral("/meetings/%1/join").arg(alices_), {}).code(),
                  0);
        // The pages are bare widgets since the tests look only at the router's location, which
        // starts at "/" and becomes "/im" when a private chat opens.
        router_ = std::make_unique<engine::Router>(engine::RouterConfig{
            .routes = {engine::RouteEntry(engine::Route{
                           .path = "/",
                           .builder = [](const engine::RouteState&) { return new QWidget; }}),
                       engine::RouteEntry(engine::Route{
                           .path = "/im",
                           .builder = [](const engine::RouteState&) { return new QWidget; }})},
            .navigatorKey = &rootNavigatorKey});
        shell_.setLayout(new QVBoxLayout);
        shell_.layout()->addWidget(router_->widget());
        shell_.resize(400, 300);
        shell_.show();
    }
    void TearDown() override {
        // The page goes first because it holds a reference to the container. When a test ended
        // before openPage, the pointer is null and the delete does nothing.
        delete page_;
        // Runs the event loop for a moment while the router and the fixture's server still exist,
        // so work left over from the page can finish.
        QTest::qWait(50);
        router_.reset();
        MeetingRoomServerFixture::TearDown();
        unloadTexts();
    }

    MeetingRoomPage* openPage(bool embedded) {
        // Only an embedded page is registered as the active meeting; tests that read that
        // provider's visible flag have to pass true.
        if (embedded)
            container_->read(activeMeetingProvider)
                .open(ActiveMeeting{.meetingId = alices_, .title = QStringLiteral("Weekly")});
        params_ = MeetingRoomParams{alices_, std::nullopt};
        page_ = new MeetingRoomPage(*container_, alices_, QStringLiteral("Weekly"),
                                    QStringLiteral("100200300"), std::nullopt, embedded);
        page_->resize(1280, 800);
        page_->show();
        // Three things must hold: the page is connected, the server has alice's subscription, and
        // both people are counted. Without the subscription, an event bob sends straight away
        // could pass her by. This is an EXPECT because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(waitUntil([&] {
            return page_->room().state().status == RoomStatus::connected &&
                   aliceSubscribed(alices_) && page_->room().state().participantCount() == 2;
        }));
        page_->toggleDrawer(QStringLiteral("participants"));
        QCoreApplication::processEvents();
        return page_;
    }

    // Searches the drawer's present tiles on each call, so a polling caller also finds a tile that
    // appears later. Returns null while the user is not listed.
    ParticipantTile* tileOf(qint64 userId) {
        for (ParticipantTile* t : page_->drawer()->tiles())
            if (t->participant().userId == userId) return t;
        return nullptr;
    }
    // Writes to the screens folder under QUENLO_BUILD_DIR, or under the temp folder when that
    // variable is unset.
    void save(QWidget& widget, const QString& name) {
        const QString dir = qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().toImage().save(dir + "/meeting_drawer_" + name + ".png"));
    }

    QTemporaryDir texts_;
    std::unique_ptr<engine::Router> router_;
    QWidget shell_;
    QPointer<MeetingRoomPage> page_;
};

TEST_F(MeetingDrawerServerTest, TheHostApprovesARaisedHandFromTheList) {
    auto bob = bobFollowing(alices_);
    openPage(false);
    bob->send(QStringLiteral("meeting.hand_raise"), {{"meeting_id", alices_}});
    ParticipantTile* tile = nullptr;
    // The tile is looked up inside the condition, so the pointer used for the click is the one
    // that was just seen with an approve button.
    ASSERT_TRUE(waitUntil([&] {
        tile = tileOf(bob_);
        return tile && tile->approveButton();
    }));
    QTest::mouseClick(tile->approveButton(), Qt::LeftButton);
    // The server's record is checked before the list, which separates an approval that never
    // arrived from a list that was not updated.
    ASSERT_TRUE(waitUntil([&] {
        const testserver::MeetingMember* m = server_.meetings().meeting(alices_)->member(bob_);
        return m && m->role == testserver::meeting_role::kSpeaker;
    }));
    ASSERT_TRUE(waitUntil([&] {
        // Looked up afresh, since the pointer from before the approval need not be the tile now
        // shown.
        tile = tileOf(bob_);
        return tile && tile->participant().role == meeting_role::kSpeaker;
    })) << "bob is listed as a speaker";
}

TEST_F(MeetingDrawerServerTest, TheMeetingChatIsTheMeetingsGroupConversation) {
    openPage(false);
    page_->toggleDrawer(QStringLiteral("chat"));
    QCoreApplication::processEvents();
    ChatPage* chat = page_->drawer()->chatPage();
    ASSERT_NE(chat, nullptr);
    const MeetingRoomState& state = page_->room().state();
    EXPECT_EQ(chat->conversation().id, state.meeting->chatConvId);
    // Two missing ids would both be 0 and pass the comparison above, so this rules that out.
    EXPECT_NE(chat->conversation().id, 0);
    EXPECT_EQ(chat->conversation().type, conversation_type::kMeetingChat);
    EXPECT_EQ(chat->conversation().meetingId, alices_);
    EXPECT_EQ(chat->conversation().memberCount, 2);
    EXPECT_FALSE(page_->drawer()->chatDisabledLabel()->isVisible());
    QTest::qWait(300);
    save(*page_, QStringLiteral("wide_chat"));
    page_->resize(600, 800);
    QTest::qWait(200);
    save(*page_, QStringLiteral("narrow_chat"));
}

TEST_F(MeetingDrawerServerTest, ADoubleClickOpensThePrivateChatWhileTheMeetingGoesOn) {
    openPage(true);
    QTest::mouseDClick(tileOf(bob_), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return router_->currentLocation() == QStringLiteral("/im"); }));
    const std::optional<ConversationModel>& selected = container_->readState(selectedConvProvider);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->type, conversation_type::kDirect);
    const testserver::Conversation* stored = server_.store().conversation(selected->id);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->member(bob_));
    // The conversation must also be in the conversation list's state, not just be the selected
    // one.
    bool listed = false;
    for (const ConversationModel& c : container_->readState(conversationListProvider).list)
        listed = listed || c.id == selected->id;
    EXPECT_TRUE(listed);
    ASSERT_TRUE(container_->readState(activeMeetingProvider).has_value());
    EXPECT_FALSE(container_->readState(activeMeetingProvider)->visible) << "hidden, not left";
    EXPECT_EQ(page_->room().state().status, RoomStatus::connected);
    // The server's view counts as well: hiding the page must not have taken alice out of the
    // meeting.
    EXPECT_TRUE(server_.meetings().meeting(alices_)->presentMember(alice_));
}

TEST_F(MeetingDrawerServerTest, APrivateChatThatCannotBeOpenedSaysSoAndStaysInTheMeeting) {
    struct Case {
        const char* name;
        Script script;
    };
    // This script and the next answer with the success code 0 but without a usable id, so the
    // reply's code alone cannot tell the client that a chat was opened.
    Script zeroId = Script::reply(0);
    zeroId.data = QJsonObject{{"id", 0}, {"type", 1}, {"name", "Bob"}};
    Script noId = Script::reply(0);
    noId.data = QJsonObject{{"type", 1}, {"name", "Bob"}};
    const Case cases[] = {
        {"refused", Script::reply(40000, "no")},
        {"http error", Script::status(502)},
        {"a conversation with id 0", zeroId},
        {"a conversation without an id", noId},
    };
    openPage(true);
    const QString failed = app::tr(QStringLiteral("contact.startConversationFailed"));
    for (const Case& c : cases) {
        // Drops the previous case's script, so the POST is answered by this case's alone.
        server_.clearScripts();
        server_.script("POST", "/conversations", c.script);
        QTest::mouseDClick(tileOf(bob_), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return page_->drawer()->lastNotice() == failed; })) << c.name;
        EXPECT_EQ(router_->currentLocation(), QStringLiteral("/")) << c.name;
        EXPECT_TRUE(container_->readState(activeMeetingProvider)->visible) << c.name;
        EXPECT_FALSE(container_->readState(selectedConvProvider).has_value()) << c.name;
        // Cases that save use one file name, so the last picture written is the one that stays.
        if (c.script.data) save(*page_, QStringLiteral("private_chat_failed"));
        // Every case expects the same text, so a notice left over from this one would satisfy the
        // next wait before its own request had failed.
        QTest::qWait(MeetingDrawer::kNoticeMs + 200);  // the notice goes before the next case
    }
}

}  // namespace
}  // namespace app::testing
