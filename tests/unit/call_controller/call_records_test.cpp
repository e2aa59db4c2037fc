/*
 * Checks the plain values under the call feature, with no controller or clock: how CallState is
 * copied, ended and started afresh, how CallPeer is read from JSON, and how a media room address
 * is normalised. The state tests chain copies and compare fields, since each step returns a new
 * value; the other two feed inputs and compare the results.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/media_room.h"
#include "features/call/models/call_state.h"
#include "features/meeting/services/media_room_address.h"
#include "shared/models/json_format_error.h"

namespace app {
namespace {

TEST(CallRecords, CopiesKeepTheRoomUnlessClearedAndNeverChangeTheKindOfCall) {
    engine::media::FakeMediaHub hub;
    const std::shared_ptr<engine::media::MediaRoom> room = hub.createRoom();
    CallState s = CallState::fresh(CallPhase::connecting, false, 9, 3, call_type::kAudio, {});
    s = s.copyWith({.room = room});

    EXPECT_EQ(s.copyWith({.phase = CallPhase::active}).room, room);
    // Leaving room out of a copy keeps the old one, so dropping it takes a flag of its own, and
    // the flag wins even when a room is passed alongside.
    EXPECT_FALSE(s.copyWith({.room = room, .clearRoom = true}).room);
    EXPECT_FALSE(s.ended(QString()).room);
    // Ending drops the room, and the version rises by one with it.
    EXPECT_EQ(s.ended(QString()).roomVersion, s.roomVersion + 1);
    const CallState copy = s.copyWith({.phase = CallPhase::active, .callId = 10});
    EXPECT_FALSE(copy.isCaller);
    EXPECT_EQ(copy.callType, call_type::kAudio);
}

TEST(CallRecords, ANewCallStartsFromTheIdleValues) {
    // Every value set here differs from the starting one, so a leak into the next call would show.
    const CallState old =
        CallState::outgoing({42, "Bob", ""}, call_type::kVideo)
            .copyWith(
                {.elapsedSeconds = 90, .micEnabled = false, .camEnabled = false, .roomVersion = 5})
            .ended("x");
    (void)old;
    const CallState fresh = CallState::outgoing({43, "Dan", ""}, call_type::kVideo);
    EXPECT_EQ(fresh.roomVersion, 0);
    EXPECT_EQ(fresh.elapsedSeconds, 0);
    EXPECT_TRUE(fresh.micEnabled);
    EXPECT_TRUE(fresh.camEnabled);
    EXPECT_TRUE(fresh.endReason.isEmpty());
}

TEST(CallRecords, PeerFromJson) {
    EXPECT_EQ(CallPeer::fromJson({}), (CallPeer{0, "", ""}));
    // A fractional id is cut, not rounded: 12.9 gives 12.
    EXPECT_EQ(CallPeer::fromJson({{"user_id", 12.9}, {"name", "Bob"}, {"avatar_url", "/b.png"}}),
              (CallPeer{12, "Bob", "/b.png"}));
    // An explicit null reads like a missing key, whereas a value of the wrong type throws, even a
    // string of digits such as "12".
    EXPECT_EQ(CallPeer::fromJson({{"user_id", QJsonValue::Null}, {"name", QJsonValue::Null}}),
              (CallPeer{0, "", ""}));
    EXPECT_THROW(CallPeer::fromJson({{"user_id", "12"}}), JsonFormatError);
    EXPECT_THROW(CallPeer::fromJson({{"name", 5}}), JsonFormatError);
}

TEST(MediaRoomAddress, Normalisation) {
    const QString configured = QStringLiteral("ws://chat.example.org:7880");
    struct Case {
        const char* in;
        QString configured;
        const char* out;
    };
    const Case cases[] = {
        {"ws://wss://media.example.org", configured, "wss://media.example.org"},
        {"ws://http://media.example.org:7880", configured, "ws://media.example.org:7880"},
        {"ws://ws://media.example.org", configured, "ws://media.example.org"},
        {"ws://media.example.org", configured, "ws://media.example.org"},
        {"https://media.example.org", configured, "wss://media.example.org"},
        {"http://media.example.org", configured, "ws://media.example.org"},
        {"ws://127.0.0.1:7880", configured, "ws://chat.example.org:7880"},
        {"ws://LocalHost:7880", configured, "ws://chat.example.org:7880"},
        {"ws://http://localhost:7880", configured, "ws://chat.example.org:7880"},
        // Decided on the host: a path or query that mentions it is not a loopback address.
        {"wss://media.example.org/localhost?t=127.0.0.1", configured,
         "wss://media.example.org/localhost?t=127.0.0.1"},
        {"wss://localhost.example.org", configured, "wss://localhost.example.org"},
        // A server on this computer keeps its own address and port.
        {"ws://127.0.0.1:40123", "ws://127.0.0.1:7880", "ws://127.0.0.1:40123"},
        {"", configured, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeMediaRoomAddress(QLatin1String(c.in), c.configured),
                  QLatin1String(c.out))
            << c.in;
}

}  // namespace
}  // namespace app
