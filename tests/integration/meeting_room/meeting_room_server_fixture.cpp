/*
 * Builds the surroundings of a meeting room test: meetings put straight into the test server's
 * store, a connected socket and HTTP API for alice, and a provider container whose room providers
 * are overridden to use them. The container is made last and torn down first, because its
 * overrides reach into the API and the socket. A test opens a room through the container and then
 * compares the room's state with what the server holds, while bob acts through clients of his own.
 */
#include "tests/integration/meeting_room/meeting_room_server_fixture.h"

#include <QJsonObject>

#include "features/meeting/providers/meeting_api_room_remote.h"
#include "features/meeting/providers/ws_meeting_room_socket.h"
#include "tests/server/meeting_store.h"
#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"

namespace app::testing {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

void MeetingRoomServerFixture::SetUpTestSuite() {
    testing_support::installPlaceholderTexts(QJsonObject{
        {"meeting.joinMeetingFailed", "<join failed>"},
        {"meeting.kickedOut", "<kicked out>"},
        {"meeting.actionOffline", "<offline>"},
        {"meeting.endRefused", "<end refused>"},
    });
}

void MeetingRoomServerFixture::SetUp() {
    SignedInServerTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the code below would go on with a half-built base.
    if (HasFatalFailure()) return;
    bobs_ = addMeeting(bob_);
    alices_ = addMeeting(alice_);

    api_ = std::make_unique<MeetingApi>(*dio_);
    WsClient::Settings ws;
    ws.backoffUnit = 20ms;
    // Without jitter and with a 20 ms unit, a reconnect comes quickly and at repeatable times.
    ws.jitter = [] { return 0.0; };
    ws_ = std::make_unique<WsClient>(
        *tokens_, *config_, [this] { return refresher_->refreshAccessToken(); }, ws);
    await(ws_->connect());
    ASSERT_EQ(ws_->status(), WsStatus::connected);

    env_->currentUserId = [this] { return alice_; };
    // The remote's callback dereferences api_ at each call and the socket adapter is built on
    // *ws_, so both must exist for as long as a room may use them.
    container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
        meetingRoomRemoteProvider.overrideWithValue(
            std::make_shared<MeetingApiRoomRemote>([this]() -> MeetingApi& { return *api_; })),
        meetingRoomSocketProvider.overrideWithValue(std::make_shared<WsMeetingRoomSocket>(*ws_)),
        meetingRoomEnvironmentProvider.overrideWithValue(env_),
    });
    bobApi_.setBaseUrl(server_.baseUrl());
    bobApi_.setToken(server_.issueTokens(bob_).accessToken);
}

void MeetingRoomServerFixture::TearDown() {
    watch_.cancel();
    container_.reset();
    // Runs the event loop briefly, so that work queued while the container went down can finish
    // before the socket and the API are destroyed.
    QTest::qWait(20);
    ws_.reset();
    api_.reset();
    SignedInServerTest::TearDown();
}

qint64 MeetingRoomServerFixture::addMeeting(qint64 hostId, const QString& password) {
    testserver::Meeting m;
    m.title = QStringLiteral("Weekly");
    m.code = QStringLiteral("100200300");
    m.hostId = hostId;
    m.status = testserver::meeting_status::kInProgress;
    m.startAt = QDateTime::currentDateTime().addSecs(-600);
    // 300 seconds back, so a room opened now shows an elapsed time of 00:05 in hours and minutes.
    m.actualStartAt = QDateTime::currentDateTimeUtc().addSecs(-300);
    testserver::MeetingMember host;
    host.userId = hostId;
    host.role = testserver::meeting_role::kHost;
    host.present = hostId != alice_;  // alice comes in through the room
    m.members.append(host);
    return server_.meetings().addMeeting(std::move(m), password).id;
}

MeetingRoomNotifier& MeetingRoomServerFixture::open(qint64 meetingId,
                                                    std::optional<QString> password) {
    params_ = MeetingRoomParams{meetingId, std::move(password)};
    watch_ = container_->listen(meetingRoomProvider(*params_),
                                [](const MeetingRoomState&, const MeetingRoomState&) {});
    MeetingRoomNotifier& room = container_->read(meetingRoomProvider(*params_));
    // Connected alone is not enough: an event sent before the server lists alice as a subscriber
    // would miss her. An error ends the wait too, so tests of a refused join need not run into the
    // timeout.
    EXPECT_TRUE(waitUntil([&] {
        return room.state().status == RoomStatus::error ||
               (room.state().status == RoomStatus::connected && aliceSubscribed(meetingId));
    }));
    return room;
}

bool MeetingRoomServerFixture::aliceSubscribed(qint64 meetingId) const {
    return server_.meetingSubscribers(meetingId).contains(alice_);
}

std::unique_ptr<server_tests::WsTestClient> MeetingRoomServerFixture::bobFollowing(
    qint64 meetingId) {
    auto bob = std::make_unique<server_tests::WsTestClient>();
    EXPECT_TRUE(bob->open(server_.hostWithPort(), server_.issueTokens(bob_).accessToken));
    bob->send(QStringLiteral("meeting.subscribe"), {{"meeting_id", meetingId}});
    EXPECT_TRUE(waitUntil([&] { return server_.meetingSubscribers(meetingId).contains(bob_); }));
    return bob;
}

}  // namespace app::testing
