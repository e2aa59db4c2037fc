/*
 * Presses a joined room's recording, whiteboard, spotlight and title controls and checks the
 * state, the requests and the messages that follow. The recording button is driven by a table: a
 * row sets the state at the join, scripts the server for the press and lists the expected calls,
 * state and toast. Most whiteboard tests put a second client into the same media hub and collect
 * the states it receives, so they check what others hear as well as what this room shows.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <functional>

#include "core/network/api_exception.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;

class MeetingRoomHostTest : public MeetingRoomFixture {
protected:
    JoinMeetingResult hostReply() { return joinReply(meeting_role::kHost, kMe); }

    // Another member's media room, which keeps every whiteboard state it receives.
    std::shared_ptr<engine::media::MediaRoom> peer(qint64 userId, QList<WhiteboardState>& boards) {
        auto room = hub_->createRoom();
        // Connected before the join, so a greeting sent as soon as the newcomer arrives is caught.
        // The handler writes through the reference, so the caller's list has to outlive the room;
        // callers declare it first.
        QObject::connect(room.get(), &engine::media::MediaRoom::dataReceived, room.get(),
                         [&boards](QByteArray payload, QString topic, auto) {
                             if (topic == QLatin1String(WhiteboardState::kTopic))
                                 boards.append(WhiteboardState::fromJson(
                                     QJsonDocument::fromJson(payload).object()));
                         });
        await(room->connect(
            QStringLiteral("ws://media.test:7880"),
            hub_->issueToken(QLatin1String(kMediaRoom), QStringLiteral("u-%1").arg(userId))));
        settle(3);
        return room;
    }
};

// Scripts an answer that refuses a request. An empty message leaves nothing to show, and the room
// is expected to fall back to its own text.
std::exception_ptr refused(const QString& message) {
    return std::make_exception_ptr(ApiException(500, message));
}

// ---- Recording ----------------------------------------------------------------------------------

struct RecordingCase {
    const char* name;
    bool host;
    bool recording;                       // the state before the press
    std::optional<qint64> knownId;        // activeRecordingId before the press
    std::function<void(FakeMeetingRoomRemote&)> server;
    int starts;
    int lookups;
    std::optional<qint64> stopped;        // the recording id stopped, none: no stop request
    bool isRecording;
    std::optional<qint64> activeId;
    const char* toastPrefix;              // empty: none
};

class MeetingRoomRecordingTest : public MeetingRoomHostTest,
                                 public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(MeetingRoomRecordingTest, PressesTheRecordingButton) {
    const RecordingCase& c = GetParam();
    JoinMeetingResult reply = c.host ? hostReply() : joinReply();
    if (c.recording) {
        // The flag makes the room join as recording even when the lookup finds no id, which gives
        // the rows with an unknown recording their starting state.
        reply.meeting.recording = 1;
        remote_->activeRecording.value = c.knownId
            ? std::optional<QJsonObject>(QJsonObject{{"id", *c.knownId}})
            : std::nullopt;
    }
    MeetingRoomNotifier& r = joined(reply);
    ASSERT_EQ(r.state().isRecording, c.recording);
    ASSERT_EQ(r.state().activeRecordingId, c.knownId);
    // Clears the join's script and its call count, so lookups counts the press alone. It has to
    // come before c.server, which may script the lookup anew.
    remote_->activeRecording = {};
    c.server(*remote_);
    await(r.toggleRecording());
    EXPECT_EQ(remote_->startRecord.calls, c.starts);
    EXPECT_EQ(remote_->activeRecording.calls, c.lookups);
    EXPECT_EQ(remote_->stoppedRecordingId, c.stopped);
    EXPECT_EQ(r.state().isRecording, c.isRecording);
    EXPECT_EQ(r.state().activeRecordingId, c.activeId);
    // Every text starts with the empty prefix, so a row without a toast needs its own check that
    // there is no error.
    if (*c.toastPrefix) {
        ASSERT_TRUE(r.state().error);
        EXPECT_TRUE(r.state().error->startsWith(QLatin1String(c.toastPrefix)))
            << r.state().error->toStdString();
    } else {
        EXPECT_FALSE(r.state().error) << r.state().error->toStdString();
    }
}

const auto noServer = [](FakeMeetingRoomRemote&) {};

// Take the row that looks the recording up: the join leaves the id unknown, the press asks once,
// gets 4 and stops 4. The id is then empty, yet isRecording stays true, because the server's event
// ends it. In the rows with a refused stop the id 9 stays, so the room still knows what to stop.
const RecordingCase kRecordings[] = {
    {"a member is told only the host records", false, false, std::nullopt, noServer, 0, 0,
     std::nullopt, false, std::nullopt, "<host only record>"},
    {"start takes the reply's id", true, false, std::nullopt,
     [](FakeMeetingRoomRemote& s) { s.startRecord.value = {{"id", 9}}; }, 1, 0, std::nullopt,
     true, 9, ""},
    {"start with a reply without id still records", true, false, std::nullopt, noServer, 1, 0,
     std::nullopt, true, std::nullopt, ""},
    {"start refused with a message", true, false, std::nullopt,
     [](FakeMeetingRoomRemote& s) { s.startRecord.failure = refused("busy"); }, 1, 0,
     std::nullopt, false, std::nullopt, "busy"},
    {"start refused without a message", true, false, std::nullopt,
     [](FakeMeetingRoomRemote& s) { s.startRecord.failure = refused(""); }, 1, 0, std::nullopt,
     false, std::nullopt, "<start record failed>"},
    {"start unreachable", true, false, std::nullopt,
     [](FakeMeetingRoomRemote& s) { s.startRecord.failure = transportFailure(); }, 1, 0,
     std::nullopt, false, std::nullopt, "<network error>"},
    {"start answered an error status with the server's message", true, false, std::nullopt,
     [](FakeMeetingRoomRemote& s) {
         // An error status with a body shows the server's own message, unlike a transport failure,
         // which shows the network text.
         s.startRecord.failure =
             statusFailure(503, {{"code", 503}, {"message", "recorder down for maintenance"}});
     },
     1, 0, std::nullopt, false, std::nullopt, "recorder down for maintenance"},
    {"stop the known recording; the event ends isRecording", true, true, 9, noServer, 0, 0, 9,
     true, std::nullopt, ""},
    {"stop looks the recording up", true, true, std::nullopt,
     [](FakeMeetingRoomRemote& s) { s.activeRecording.value = QJsonObject{{"id", 4}}; }, 0, 1,
     4, true, std::nullopt, ""},
    {"stop with a lookup reply without id", true, true, std::nullopt,
     [](FakeMeetingRoomRemote& s) { s.activeRecording.value = QJsonObject{}; }, 0, 1,
     std::nullopt, true, std::nullopt, "<no active recording>"},
    {"stop with no recording found", true, true, std::nullopt, noServer, 0, 1, std::nullopt,
     true, std::nullopt, "<no active recording>"},
    {"stop with a failing lookup", true, true, std::nullopt,
     [](FakeMeetingRoomRemote& s) { s.activeRecording.failure = transportFailure(); }, 0, 1,
     std::nullopt, true, std::nullopt, "<network error>"},
    {"stop refused keeps the id", true, true, 9,
     [](FakeMeetingRoomRemote& s) { s.stopRecord.failure = refused("nope"); }, 0, 0, 9, true, 9,
     "nope"},
    {"stop refused without a message", true, true, 9,
     [](FakeMeetingRoomRemote& s) { s.stopRecord.failure = refused(""); }, 0, 0, 9, true, 9,
     "<stop record failed>"},
    {"stop unreachable", true, true, 9,
     [](FakeMeetingRoomRemote& s) { s.stopRecord.failure = transportFailure(); }, 0, 0, 9, true,
     9, "<network error>"},
};

// Test names may hold only letters, digits and underscores, so rows are named by index: case3 is
// the start refused with a message.
INSTANTIATE_TEST_SUITE_P(Paths, MeetingRoomRecordingTest, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MeetingRoomHostTest, ASecondPressWhileARecordingRequestIsInFlightSendsNothing) {
    MeetingRoomNotifier& r = joined(hostReply());
    remote_->startRecord.value = {{"id", 9}};
    remote_->startRecord.held = true;
    // Kept and not awaited: the reply is held, so waiting here would not end before the hold is
    // lifted.
    auto first = r.toggleRecording();
    settle();
    ASSERT_EQ(remote_->startRecord.calls, 1);
    // This press finishes while the first is still held, so it must return without waiting for
    // that answer.
    await(r.toggleRecording());
    EXPECT_EQ(remote_->startRecord.calls, 1) << "a second recording must not be started";
    remote_->startRecord.held = false;
    await(std::move(first));
    EXPECT_TRUE(r.state().isRecording);
    EXPECT_EQ(r.state().activeRecordingId, 9);

    // Once answered, the next press stops it.
    await(r.toggleRecording());
    // The id comes from the start reply, and the unchanged count of starts shows that this press
    // took the stop path.
    EXPECT_EQ(remote_->stoppedRecordingId, 9);
    EXPECT_EQ(remote_->startRecord.calls, 1);
}

TEST_F(MeetingRoomHostTest, TheRecordingStopsForGoodOnlyWithTheServersEvent) {
    MeetingRoomNotifier& r = joined(hostReply());
    remote_->startRecord.value = {{"id", 9}};
    await(r.toggleRecording());
    await(r.toggleRecording());
    // The stop request was accepted, but the room goes on showing a recording until the event
    // arrives.
    ASSERT_TRUE(r.state().isRecording);
    push("meeting.recording_stopped");
    EXPECT_FALSE(r.state().isRecording);
}

// ---- Whiteboard ---------------------------------------------------------------------------------

TEST_F(MeetingRoomHostTest, OpeningAndClosingTheWhiteboardTellsTheOthers) {
    MeetingRoomNotifier& r = joined();
    QList<WhiteboardState> boards;
    // In the room before the first press, so the list holds the two broadcasts and no greeting.
    auto other = peer(kOther, boards);
    r.toggleWhiteboard();
    settle();
    EXPECT_TRUE(r.state().isWhiteboardOpen);
    r.toggleWhiteboard();
    settle();
    EXPECT_FALSE(r.state().isWhiteboardOpen);
    ASSERT_EQ(boards.size(), 2);
    EXPECT_EQ(boards[0].uid, kMe);
    QString ownName;
    for (const ParticipantModel& p : r.state().participants)
        if (p.userId == kMe) ownName = p.name;
    EXPECT_EQ(boards[0].uname, ownName);
    EXPECT_TRUE(boards[0].open);
    // The fake clock moves only by hand, so the time of sending can be compared exactly after the
    // waits.
    EXPECT_EQ(boards[0].ts, clock_->now().toMSecsSinceEpoch());
    EXPECT_FALSE(boards[1].open);
}

TEST_F(MeetingRoomHostTest, ANewcomerHearsTheOpenWhiteboardOnlyWhileItIsOpen) {
    MeetingRoomNotifier& r = joined();
    r.toggleWhiteboard();
    settle();
    QList<WhiteboardState> boards;
    // Joins after the opening was broadcast, so the one state it gets is a greeting meant for
    // newcomers.
    auto late = peer(3, boards);
    settle();
    ASSERT_EQ(boards.size(), 1);
    EXPECT_TRUE(boards[0].open);
    r.toggleWhiteboard();
    settle();
    QList<WhiteboardState> laterBoards;
    // A list of its own: the client that joined earlier is still in the hub and hears the close.
    auto later = peer(4, laterBoards);
    settle();
    EXPECT_TRUE(laterBoards.isEmpty());
}

TEST_F(MeetingRoomHostTest, WithoutAMediaRoomTheWhiteboardOpensHereOnly) {
    // Set before the join, because the media connect happens within it. The join itself still
    // succeeds, without a media room.
    hub_->failNextConnect("unreachable");
    MeetingRoomNotifier& r = joined();
    r.toggleWhiteboard();
    EXPECT_TRUE(r.state().isWhiteboardOpen);
    EXPECT_FALSE(r.state().hasRemoteWhiteboard);
}

TEST_F(MeetingRoomHostTest, AnotherMembersWhiteboardStateIsFollowed) {
    MeetingRoomNotifier& r = joined();
    QList<WhiteboardState> boards;
    auto other = peer(kOther, boards);
    // The uid is what the body claims; the sender is user 2 whatever it says.
    auto send = [&](qint64 uid, bool open) {
        await(other->localParticipant()->publishData(
            WhiteboardState{.uid = uid, .uname = "o", .open = open, .ts = 1}.toPacket(), true,
            QLatin1String(WhiteboardState::kTopic), {}));
        settle();
    };
    send(kOther, true);
    EXPECT_TRUE(r.state().isWhiteboardOpen);
    EXPECT_TRUE(r.state().hasRemoteWhiteboard);
    send(kMe, false);  // a forged body: the packet is the other's
    EXPECT_TRUE(r.state().isWhiteboardOpen);
    send(kOther, false);
    EXPECT_FALSE(r.state().isWhiteboardOpen);
    EXPECT_FALSE(r.state().hasRemoteWhiteboard);
}

// Only the opener greets a newcomer: a follower's greeting could arrive after the opener's close.
TEST_F(MeetingRoomHostTest, AMemberFollowingAnothersWhiteboardDoesNotGreetANewcomer) {
    MeetingRoomNotifier& r = joined();
    QList<WhiteboardState> boards;
    auto other = peer(kOther, boards);
    await(other->localParticipant()->publishData(
        WhiteboardState{.uid = kOther, .uname = "o", .open = true, .ts = 1}.toPacket(), true,
        QLatin1String(WhiteboardState::kTopic), {}));
    settle();
    // Without an open board here the empty list below would prove nothing.
    ASSERT_TRUE(r.state().isWhiteboardOpen);
    QList<WhiteboardState> lateBoards;
    auto late = peer(3, lateBoards);
    settle();
    EXPECT_TRUE(lateBoards.isEmpty()) << "a follower told the newcomer the board is open";
}

// ---- Spotlight and title ------------------------------------------------------------------------

TEST_F(MeetingRoomHostTest, TheSpotlightIsWhatTheCallerChose) {
    MeetingRoomNotifier& r = joined();
    // A negative id that belongs to no listed member is kept as given.
    r.setSpotlight(-12, true);
    EXPECT_EQ(r.state().spotlightUserId, -12);
    EXPECT_TRUE(r.state().spotlightOverShare);
    r.setSpotlight(kOther);
    EXPECT_EQ(r.state().spotlightUserId, kOther);
    EXPECT_FALSE(r.state().spotlightOverShare);
    // Sets both the id and the flag, so that the call with no id has something to clear.
    r.setSpotlight(5, true);
    r.setSpotlight(std::nullopt);
    EXPECT_FALSE(r.state().spotlightUserId);
    EXPECT_FALSE(r.state().spotlightOverShare);
}

TEST_F(MeetingRoomHostTest, TheTitleChangesOnlyWhenItDiffers) {
    MeetingRoomNotifier& r = joined();
    ASSERT_TRUE(r.state().meeting);
    // A copy, so the id from before the rename can be compared with the one after it.
    const MeetingModel before = *r.state().meeting;
    r.updateMeetingTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(r.state().meeting->title, QStringLiteral("Renamed"));
    EXPECT_EQ(r.state().meeting->id, before.id);
    r.updateMeetingTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(r.state().meeting->title, QStringLiteral("Renamed"));
}

}  // namespace
}  // namespace app::testing
