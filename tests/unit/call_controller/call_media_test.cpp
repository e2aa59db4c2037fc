/*
 * Checks how a call and its media room follow each other: joining, going active, failing to
 * connect, switching devices and leaving. Most tests bring a call to a phase through the harness,
 * then compare the controller's state with what the fake hub's room and devices really do.
 * Connecting and leaving finish asynchronously and are awaited with waitUntil, while timeouts pass
 * only when the manual clock is advanced. Failures and held connects have to be set on the hub
 * before the ack that hands out the token, because that ack starts the connect.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "engine/media/local_participant.h"
#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"
#include "tests/unit/call_controller/call_harness.h"

namespace app {
namespace call_media_test {

using namespace std::chrono_literals;
using testing_support::CallHarness;
using testing_support::waitUntil;

// Builds the same placeholder that SetUpTestSuite installs, so t("call.micOnFailed") is
// "<call.micOnFailed>" and a test can tell which text was chosen without depending on its wording.
QString t(const char* key) {
    return QStringLiteral("<%1>").arg(QLatin1String(key));
}

class CallMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QJsonObject texts;
        for (const char* key :
             {"call.mediaConnectFailed", "call.micOnFailed", "call.camOnFailed", "call.cancelled"})
            texts.insert(QLatin1String(key), t(key));
        testing_support::installPlaceholderTexts(texts);
    }

    // Accepts a call of |type| and hands out a media token for it.
    static void acceptWithMedia(CallHarness& h, int type) {
        // The accept must come first, as the ack answers it; its id 9 is the one receiveCall uses
        // by default.
        h.acceptCall(type);
        h.event("call.accept.ack", {{"call_id", 9},
                                    {"livekit_url", "ws://127.0.0.1:7880"},
                                    {"livekit_token", h.mediaToken()}});
    }
};

TEST_F(CallMediaTest, AnAcceptedCallJoinsTheRoomWithTheRightDevicesAndBecomesActive) {
    struct Case {
        int type;
        bool cam;
        bool speaker;
    };
    // A video call starts with camera and speaker on, an audio call with both off; the microphone
    // is on in either. Each case gets its own harness, so nothing carries over.
    for (const Case c :
         {Case{call_type::kVideo, true, true}, Case{call_type::kAudio, false, false}}) {
        CallHarness h;
        acceptWithMedia(h, c.type);
        ASSERT_TRUE(waitUntil([&] { return h.s().phase == CallPhase::active; })) << c.type;
        ASSERT_TRUE(h.s().room) << c.type;
        EXPECT_TRUE(h.s().micEnabled);
        EXPECT_EQ(h.s().camEnabled, c.cam);
        EXPECT_EQ(h.s().speakerOn, c.speaker);
        // A lower bound, since a new call starts at version 0 and the test only needs to see that
        // it has moved on.
        EXPECT_GE(h.s().roomVersion, 1);
        EXPECT_TRUE(h.s().room->localParticipant()->isMicrophoneEnabled());
        EXPECT_EQ(h.s().room->localParticipant()->isCameraEnabled(), c.cam);
        // The loopback address of a remote server names the configured media host.
        EXPECT_EQ(h.hub.lastConnectUrl(), QLatin1String(CallHarness::kMediaHost));
        // The watchdog no longer runs.
        h.clock->advance(25s);
        EXPECT_EQ(h.s().phase, CallPhase::active);
    }
}

TEST_F(CallMediaTest, AMeetingHearsOfTheCallBeforeItsMicrophoneGoesOnAndWhenItEnds) {
    CallHarness h;
    acceptWithMedia(h, call_type::kAudio);
    ASSERT_TRUE(waitUntil([&] { return h.s().phase == CallPhase::active; }));
    EXPECT_EQ(h.callLive, QList<bool>{true});
    // Records the microphone at the moment of the notice, not now: by this point it is already on,
    // and the single false proves the order.
    EXPECT_EQ(h.micOnWhenTold, QList<bool>{false}) << "the meeting pauses before the call hears";
    h.c().hangup();
    EXPECT_EQ(h.callLive, (QList<bool>{true, false}));

    // A room that never connected was never live.
    CallHarness refused;
    refused.hub.failNextConnect("refused");
    acceptWithMedia(refused, call_type::kAudio);
    EXPECT_TRUE(waitUntil([&] { return refused.s().phase == CallPhase::ended; }));
    EXPECT_TRUE(refused.callLive.isEmpty());
}

TEST_F(CallMediaTest, TheCallerJoinsEarlyButOnlyTheAcceptanceMakesTheCallActive) {
    CallHarness h;
    h.placeAcknowledgedCall(call_type::kAudio, h.mediaToken());
    // Waits for the room rather than the phase, because joining leaves the caller in calling until
    // the peer accepts.
    ASSERT_TRUE(waitUntil([&] { return bool(h.s().room); }));
    EXPECT_EQ(h.s().phase, CallPhase::calling);
    h.event("call.accepted", {{"call_id", 7}});
    EXPECT_EQ(h.s().phase, CallPhase::active);
}

TEST_F(CallMediaTest, ARoomStillConnectingWhenItsCallEndsIsGivenUpAndChangesNothing) {
    CallHarness h;
    h.hub.holdConnects(true);
    h.placeAcknowledgedCall(call_type::kAudio, h.mediaToken());
    // Checked without waiting: the connect is already pending when the ack has been handled, so
    // the cancel below really hits a room in mid-connect.
    ASSERT_EQ(h.hub.heldConnects(), 1);
    h.c().cancel();
    // Snapshot of the whole state after the cancel; any later trace of the abandoned room, be it a
    // phase, notice or version, would break the comparison at the end.
    const CallState ended = h.s();
    // Not left to finish connecting (or to hang) behind the ended call.
    EXPECT_TRUE(waitUntil([&] { return h.hub.heldConnects() == 0; }, 2000ms));
    h.hub.releaseHeldConnects();
    EXPECT_TRUE(waitUntil([&] { return h.hub.participantIdentities("call").isEmpty(); }, 2000ms));
    // Lets queued callbacks run, so that a late change would show up before the state is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.s(), ended);
    EXPECT_FALSE(h.s().room);
}

TEST_F(CallMediaTest, ARoomThatFailsOrTakesLongerThan30sEndsTheCallAndTellsTheServer) {
    // The callee's room is refused; the caller's, joined while the peer rings, never answers.
    CallHarness refused;
    refused.hub.failNextConnect("refused");
    refused.acceptCall();
    // Drops what accepting the call sent, leaving the hangup as the one message expected below.
    refused.sent.clear();
    refused.event("call.accept.ack", {{"call_id", 9}, {"livekit_token", refused.mediaToken()}});
    EXPECT_TRUE(waitUntil([&] { return refused.s().phase == CallPhase::ended; }));
    EXPECT_EQ(refused.s().endReason, t("call.mediaConnectFailed"));
    EXPECT_EQ(refused.sent, QStringList{"call.hangup:9"});

    CallHarness slow;
    slow.hub.holdConnects(true);
    slow.placeAcknowledgedCall(call_type::kAudio, slow.mediaToken());
    slow.sent.clear();
    // One millisecond short of the limit: 29999 ms leaves the call in calling, and the next 1 ms
    // completes 30 s and ends it.
    slow.clock->advance(29999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(slow.s().phase, CallPhase::calling);
    slow.clock->advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return slow.s().phase == CallPhase::ended; }));
    EXPECT_EQ(slow.s().endReason, t("call.mediaConnectFailed"));
    // A media failure is reported as call.hangup even while the caller is still in calling, where
    // the user's own cancel sends call.cancel.
    EXPECT_EQ(slow.sent, QStringList{"call.hangup:7"});
}

TEST_F(CallMediaTest, TheSwitchesActOnlyWhenTheyFitAndAFailureSaysSo) {
    CallHarness audio;
    acceptWithMedia(audio, call_type::kAudio);
    ASSERT_TRUE(waitUntil([&] { return audio.s().phase == CallPhase::active; }));
    testing_support::await(audio.c().toggleCam());
    EXPECT_FALSE(audio.s().camEnabled);
    EXPECT_FALSE(audio.s().room->localParticipant()->isCameraEnabled());

    CallHarness h;
    acceptWithMedia(h, call_type::kVideo);
    ASSERT_TRUE(waitUntil([&] { return h.s().phase == CallPhase::active; }));
    const auto local = h.s().room->localParticipant();

    // Both devices are switched off first, so that the toggles after the capture failure are
    // attempts to open them.
    testing_support::await(h.c().toggleMic());
    EXPECT_FALSE(h.s().micEnabled);
    EXPECT_FALSE(local->isMicrophoneEnabled());
    testing_support::await(h.c().toggleCam());
    EXPECT_FALSE(h.s().camEnabled);

    // The devices cannot be opened again: the state says what the devices do, and why.
    h.hub.setCaptureFailure(QString(), QStringLiteral("device busy"));
    testing_support::await(h.c().toggleMic());
    EXPECT_FALSE(h.s().micEnabled);
    EXPECT_EQ(h.s().notice, t("call.micOnFailed"));
    EXPECT_EQ(local->isMicrophoneEnabled(), h.s().micEnabled);
    testing_support::await(h.c().toggleCam());
    EXPECT_FALSE(h.s().camEnabled);
    EXPECT_EQ(h.s().notice, t("call.camOnFailed"));
    // The notice is passing: the next change drops it.
    h.clock->advance(1s);
    EXPECT_TRUE(h.s().notice.isEmpty());

    // Outside active nothing switches.
    CallHarness ringing;
    ringing.receiveCall(call_type::kVideo);
    // Comparing whole states also catches a notice or version change left by a toggle that should
    // do nothing.
    const CallState before = ringing.s();
    testing_support::await(ringing.c().toggleMic());
    testing_support::await(ringing.c().toggleCam());
    EXPECT_EQ(ringing.s(), before);
}

TEST_F(CallMediaTest, EndingACallLeavesItsRoomAndRoomEventsOfAnOldCallChangeNothing) {
    CallHarness h;
    acceptWithMedia(h, call_type::kVideo);
    ASSERT_TRUE(waitUntil([&] { return h.s().phase == CallPhase::active; }));
    // Holds the room past the hangup, when the state has dropped it, so the test can still watch
    // it disconnect and raise its signals.
    const std::shared_ptr<engine::media::MediaRoom> room = h.s().room;
    h.c().hangup();
    EXPECT_FALSE(h.s().room);
    EXPECT_TRUE(waitUntil([&] { return !room->isConnected(); }));

    h.clock->advance(1600ms);
    h.receiveCall(call_type::kAudio, 12);
    const CallState next = h.s();
    // Raised by hand on the old room while call 12 rings: a handler still connected from the first
    // call would alter the new call's state.
    emit room->localTrackPublished(nullptr);
    EXPECT_EQ(h.s(), next);
}

}  // namespace call_media_test
}  // namespace app
