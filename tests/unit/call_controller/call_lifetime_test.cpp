#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"
#include "tests/unit/call_controller/call_harness.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::CallHarness;
using testing_support::waitUntil;

// How long a call's media and its requests last: the end of the session, and the server's late
// answers to an earlier call.
class CallLifetimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::installPlaceholderTexts(
            QJsonObject{{"err.50001", "<offline>"}, {"call.cancelled", "<cancelled>"}});
    }

    static bool inCallRoom(CallHarness& h) {
        return !h.hub.participantIdentities(QStringLiteral("call")).isEmpty();
    }
};

// ---- The end of the session
// -----------------------------------------------------------------------

struct SessionCase {
    const char* name;
    std::function<void(CallHarness&)> reach;
    QStringList sends;
    bool inRoom;  // whether the call has joined its media room by then
};

const SessionCase kSessionCases[] = {
    {"calling_before_the_number", [](CallHarness& h) { h.placeCall(); }, {}, false},
    {"calling",
     [](CallHarness& h) { h.placeAcknowledgedCall(call_type::kAudio, h.mediaToken()); },
     {"call.cancel:7"}, true},
    {"ringing", [](CallHarness& h) { h.receiveCall(); }, {"call.reject:9"}, false},
    {"connecting", [](CallHarness& h) { h.acceptCall(); }, {"call.hangup:9"}, false},
    {"active",
     [](CallHarness& h) {
         h.placeAcknowledgedCall(call_type::kVideo, h.mediaToken());
         h.event("call.accepted", {{"call_id", 7}});
     },
     {"call.hangup:7"}, true},
};

class CallSessionTable : public CallLifetimeTest,
                         public ::testing::WithParamInterface<SessionCase> {};

TEST_P(CallSessionTable, TheCallEndsWithTheSessionAndTheNextOneCanCall) {
    const SessionCase& c = GetParam();
    CallHarness h;
    c.reach(h);
    if (c.inRoom)
        ASSERT_TRUE(waitUntil([&] { return inCallRoom(h); })) << "the call joins its media room";
    else
        EXPECT_FALSE(inCallRoom(h));
    h.sent.clear();

    h.c().endForSession();
    EXPECT_EQ(h.sent, c.sends) << "the peer stops waiting";
    EXPECT_EQ(h.s().phase, CallPhase::idle) << "at once, with nothing to show";
    EXPECT_FALSE(h.s().room);
    EXPECT_TRUE(waitUntil([&] { return !inCallRoom(h); })) << "the media room is left";
    const int ringsBefore = int(h.ring->plays.size());
    h.clock->advance(30s);
    EXPECT_EQ(int(h.ring->plays.size()), ringsBefore) << "no ring, no watchdog, no ticker";
    EXPECT_EQ(h.s().phase, CallPhase::idle);

    // The next user's call goes out at once; an answer of the old session ends nothing.
    h.sent.clear();
    h.placeCall();
    EXPECT_EQ(h.s().phase, CallPhase::calling);
    EXPECT_EQ(h.sent, QStringList{"call.invite"});
    h.event("call.invite.ack", {{"call_id", 12}, {"conversation_id", 3}});
    EXPECT_EQ(h.s().callId, 12);
}

INSTANTIATE_TEST_SUITE_P(Phases, CallSessionTable, ::testing::ValuesIn(kSessionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Late answers of an earlier call
// --------------------------------------------------------------

struct LateErrorCase {
    int code;
    bool endsTheNewCall;
};

class CallLateErrorTable : public CallLifetimeTest,
                           public ::testing::WithParamInterface<LateErrorCase> {};

TEST_P(CallLateErrorTable, OnlyAnInvitationsOwnRefusalEndsTheCallPlacedSince) {
    const LateErrorCase& c = GetParam();
    CallHarness h;
    h.placeAcknowledgedCall();
    h.c().cancel();  // "call.cancel" of call 7 is on its way
    h.placeCall();   // within a round trip of it
    ASSERT_EQ(h.s().phase, CallPhase::calling);
    // The server refuses the late cancel (no such call, call over, not in it, answered elsewhere),
    // or refuses the new invitation.
    h.event("error", {{"code", c.code}, {"message", "refused"}});
    if (c.endsTheNewCall) {
        EXPECT_EQ(h.s().phase, CallPhase::ended);
        return;
    }
    EXPECT_EQ(h.s().phase, CallPhase::calling);
    h.event("call.invite.ack", {{"call_id", 8}, {"conversation_id", 3}});
    EXPECT_EQ(h.s().callId, 8) << "the new call's own answer is taken";
    h.c().cancel();
    EXPECT_EQ(h.sent.last(), QStringLiteral("call.cancel:8")) << "so the callee stops ringing";
}

INSTANTIATE_TEST_SUITE_P(Codes, CallLateErrorTable,
                         ::testing::Values(LateErrorCase{50003, false}, LateErrorCase{50004, false},
                                           LateErrorCase{50005, false}, LateErrorCase{50007, false},
                                           LateErrorCase{50001, true}),
                         [](const auto& info) { return std::to_string(info.param.code); });

// Sign-out waits a moment for the server with the socket still open: an invitation that arrives
// then neither rings nor opens a page.
TEST_F(CallLifetimeTest, AnInvitationWhileTheSessionEndsNeitherRingsNorOpensThePage) {
    CallHarness h;
    h.c().endForSession();
    const int pagesBefore = h.pagesOpened;
    const int ringsBefore = int(h.ring->plays.size());

    h.receiveCall();
    h.clock->advance(5s);
    EXPECT_EQ(h.s().phase, CallPhase::idle);
    EXPECT_EQ(h.pagesOpened, pagesBefore);
    EXPECT_EQ(int(h.ring->plays.size()), ringsBefore);
}

}  // namespace
}  // namespace app
