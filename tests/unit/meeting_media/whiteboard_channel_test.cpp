/*
 * Sends whiteboard records between members as data packets and checks what a receiver accepts and
 * under whose id. The first half hands raw payloads to the static read(); the second attaches
 * channels to rooms of one fake hub and watches their signals. Each room test sends a valid clear
 * last and waits for it instead of for a fixed time, so whatever was sent earlier can be judged
 * once it is in. That relies on packets arriving in the order they were sent.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "features/meeting/whiteboard/whiteboard_channel.h"
#include "tests/support/await.h"

namespace app {
namespace {

using engine::media::FakeMediaHub;
using engine::media::MediaRoom;
using testing_support::await;

// The receiving user, so a packet from "u-2" counts as the receiver's own and is refused.
constexpr qint64 kOwn = 2;

struct PacketCase {
    const char* name;
    const char* sender;
    const char* topic;
    // Held as bytes because one case is not valid UTF-8.
    QByteArray payload;
    bool accepted;
    // Stays 0 in the refused cases, which return before it is compared.
    qint64 author = 0;  // the accepted message's uid
};

class WhiteboardPackets : public ::testing::TestWithParam<PacketCase> {};

// The author is who the media server says sent the packet; the body may only agree.
TEST_P(WhiteboardPackets, AreTakenOnlyFromTheirRealAuthor) {
    const auto& c = GetParam();
    const auto message = WhiteboardChannel::read(c.payload, c.topic, c.sender, kOwn);
    ASSERT_EQ(message.has_value(), c.accepted);
    if (!message) return;
    // The message holds one of several record types; the generic lambda fits them all because each
    // has a uid.
    std::visit([&](const auto& record) { EXPECT_EQ(record.uid, c.author); }, *message);
}

// Sender "u-7" stands for user 7, and the body may leave uid out or repeat 7. A 9 is refused
// although the JSON is sound, and so is "7" as text. In invalidUtf8 the byte C3 opens a two-byte
// character that 28 cannot complete. wrongMemberType has no uid to object to, so it fails on "t"
// alone, and otherTopic fails on the topic alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhiteboardPackets,
    ::testing::Values(
        PacketCase{"otherUsersPoint", "u-7", "wb-draw", R"({"uid":7,"x":0.5,"y":0.5})", true, 7},
        PacketCase{"bodyWithoutUidTakesTheSender", "u-7", "wb-clear", R"({"uname":"x"})", true, 7},
        PacketCase{"otherUsersState", "u-7", "wb-state", R"({"uid":7,"open":true})", true, 7},
        PacketCase{"ownId", "u-2", "wb-clear", R"({"uid":2})", false},
        PacketCase{"forgedClearNamingAnotherUser", "u-7", "wb-clear", R"({"uid":9})", false},
        PacketCase{"forgedDrawNamingTheReceiver", "u-7", "wb-draw", R"({"uid":2,"x":0.1})", false},
        PacketCase{"uidAsText", "u-7", "wb-draw", R"({"uid":"7"})", false},
        PacketCase{"serverPacketHasNoAuthor", "", "wb-clear", R"({"uid":7})", false},
        PacketCase{"senderNotAMember", "camera-1", "wb-clear", R"({})", false},
        PacketCase{"invalidUtf8", "u-7", "wb-state", QByteArray("{\"uname\":\"\xC3\x28\"}"), false},
        PacketCase{"notAnObject", "u-7", "wb-draw", "[1,2]", false},
        PacketCase{"notJson", "u-7", "wb-draw", "{uid:7", false},
        PacketCase{"wrongMemberType", "u-7", "wb-draw", R"({"t":5})", false},
        PacketCase{"otherTopic", "u-7", "chat", R"({"uid":7})", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three members of one fake room, each with a channel; "u-1" draws, "u-2" and "u-3" watch.
class WhiteboardChannelRoomTest : public ::testing::Test {
protected:
    std::shared_ptr<MediaRoom> join(const QString& identity) {
        auto r = hub_.createRoom();
        await(r->connect("ws://media.test:7880", hub_.issueToken("meeting-1", identity)));
        return r;
    }

    FakeMediaHub hub_;
    // Initialisers run in the order of declaration, and join() uses hub_, so the hub has to stand
    // above the rooms.
    std::shared_ptr<MediaRoom> ann_ = join("u-1"), bob_ = join("u-2");
    // Each id matches the number in the identity its room joined with, 1 for "u-1"; the receiver
    // compares the two.
    WhiteboardChannel annChannel_{1}, bobChannel_{2};
};

TEST_F(WhiteboardChannelRoomTest, SentRecordsReachTheOthersUnderTheSendersId) {
    annChannel_.attach(ann_);
    bobChannel_.attach(bob_);
    // The spies must exist before anything is sent, since they record only signals emitted after
    // their creation.
    QSignalSpy points(&bobChannel_, &WhiteboardChannel::pointReceived);
    QSignalSpy clears(&bobChannel_, &WhiteboardChannel::clearReceived);
    QSignalSpy states(&bobChannel_, &WhiteboardChannel::stateReceived);
    QSignalSpy ownPoints(&annChannel_, &WhiteboardChannel::pointReceived);

    WhiteboardPoint p;
    p.uid = 99;  // the channel writes its own user's id
    p.x = 0.5;
    p.isNew = true;
    annChannel_.send(p);
    WhiteboardState open;
    open.open = true;
    annChannel_.send(open);
    annChannel_.send(WhiteboardClear{});
    // The clear was sent last, so once it is in, the point and the state can be counted without
    // further waiting.
    ASSERT_TRUE(testing_support::waitUntil([&] { return clears.count() == 1; }));
    ASSERT_EQ(points.count(), 1);
    // The first index picks the emission, the second its argument.
    const auto got = points.at(0).at(0).value<WhiteboardPoint>();
    EXPECT_EQ(got.uid, 1);
    EXPECT_DOUBLE_EQ(got.x, 0.5);
    EXPECT_TRUE(got.isNew);
    ASSERT_EQ(states.count(), 1);
    EXPECT_TRUE(states.at(0).at(0).value<WhiteboardState>().open);
    EXPECT_EQ(ownPoints.count(), 0);
}

TEST_F(WhiteboardChannelRoomTest, AForgedPacketOverTheRoomHasNoEffect) {
    bobChannel_.attach(bob_);
    QSignalSpy clears(&bobChannel_, &WhiteboardChannel::clearReceived);
    // Sent by "u-1" but naming user 3. Had it been accepted, the first clear would carry uid 3, so
    // the uid check at the end tells which of the two packets got through.
    await(ann_->localParticipant()->publishData(R"({"uid":3,"uname":"Carol"})", true, "wb-clear"));
    await(ann_->localParticipant()->publishData(R"({"uid":1})", true, "wb-clear"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return clears.count() == 1; }));
    EXPECT_EQ(clears.at(0).at(0).value<WhiteboardClear>().uid, 1);
}

TEST_F(WhiteboardChannelRoomTest, WithoutAConnectedRoomNothingIsSentAndNothingFails) {
    bobChannel_.attach(bob_);
    QSignalSpy clears(&bobChannel_, &WhiteboardChannel::clearReceived);
    // Three ways of having no connected room follow: never attached, attached to a room that has
    // not connected, and attached to one that is then disposed.
    WhiteboardChannel alone{5};
    alone.send(WhiteboardClear{});
    auto idle = hub_.createRoom();
    alone.attach(idle);
    alone.send(WhiteboardClear{});
    annChannel_.attach(ann_);
    ann_->dispose();
    annChannel_.send(WhiteboardClear{});
    // A member still in the room sends last: once its clear is in, an earlier one would be too.
    auto carol = join("u-3");
    WhiteboardChannel carolChannel{3};
    carolChannel.attach(carol);
    carolChannel.send(WhiteboardClear{});
    // Waits for at least one, so a surplus clear fails the exact count below instead of running
    // into the timeout.
    ASSERT_TRUE(testing_support::waitUntil([&] { return clears.count() >= 1; }));
    // Delivers events still queued, so that a further clear would be counted too.
    QCoreApplication::processEvents();
    ASSERT_EQ(clears.count(), 1);
    EXPECT_EQ(clears.at(0).at(0).value<WhiteboardClear>().uid, 3);
}

}  // namespace
}  // namespace app
