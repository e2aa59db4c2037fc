/*
 * Checks the call controller's state machine through CallHarness, which plays the server, the
 * pages, the ring and the clock. Tests place or receive a call, feed server events, and compare
 * the resulting state and the messages sent. The harness's helpers number an outgoing call 7 and
 * an incoming one 9 unless told otherwise, so a sent entry such as "call.hangup:9" shows which
 * call was meant. Timers run on a clock that the tests advance by hand, which allows limits to be
 * checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"
#include "tests/unit/call_controller/call_harness.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::CallHarness;

// Each text shows as its key in angle brackets, so that tests see which one was chosen.
QJsonObject keyTexts() {
    // Only listed keys are installed, so a text that a test compares through t() has to be in this
    // list.
    QJsonObject texts;
    for (const char* key : {"call.networkUnavailableRetry",
                            "call.networkUnavailable",
                            "call.rejected",
                            "call.cancelled",
                            "call.connectTimeout",
                            "call.ended",
                            "call.interrupted",
                            "call.inviteVideo",
                            "call.inviteAudio",
                            "call.connectFailed",
                            "call.peerRejected",
                            "call.peerCancelled",
                            "call.noAnswer",
                            "call.peerNotOnline",
                            "call.peerOffline",
                            "call.peerBusy",
                            "call.networkFluctuation",
                            "call.mediaConnectFailed",
                            "call.micOnFailed",
                            "call.micOffFailed",
                            "call.camOnFailed",
                            "call.camOffFailed",
                            "err.50002"})
        texts.insert(QLatin1String(key), QStringLiteral("<%1>").arg(QLatin1String(key)));
    return texts;
}

// Builds the same form that keyTexts() installs; the two have to change together.
QString t(const char* key) {
    return QStringLiteral("<%1>").arg(QLatin1String(key));
}

class CallControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::installPlaceholderTexts(keyTexts()); }
};

// ---- The transition table --------------------------------------------------------------------

enum class Start { idle, callingUnnumbered, calling, ringing, connecting, active, ended };

// Brings an idle harness into a phase through calls and server events, not by setting the state.
// The side matters: calling, active and ended are outgoing with call 7, ringing and connecting are
// incoming with call 9. The ended phase comes from a rejection by the peer, so its text is
// call.peerRejected.
void reach(CallHarness& h, Start start) {
    switch (start) {
        case Start::idle:
            break;
        case Start::callingUnnumbered:
            h.placeCall();
            break;
        case Start::calling:
            h.placeAcknowledgedCall();
            break;
        case Start::ringing:
            h.receiveCall();
            break;
        case Start::connecting:
            h.acceptCall();
            break;
        case Start::active:
            h.activeCall();
            break;
        case Start::ended:
            h.placeAcknowledgedCall();
            h.event("call.rejected", {{"call_id", 7}});
            break;
    }
}

// |act| runs after reach() has led to |start|; then the phase, the end text and the messages must
// match exactly. |endText| is empty for a live call and for an end that shows no text.
struct Row {
    const char* name;
    Start start;
    std::function<void(CallHarness&)> act;
    CallPhase phase;
    QString endText;
    QStringList sends;  // "event:call_id", sent by |act|
};

TEST_F(CallControllerTest, TransitionTable) {
    // Captures by value, as the rows run after the arguments built for them are gone.
    const auto ev = [](const char* name, QJsonObject data = {}) {
        return [name, data](CallHarness& h) { h.event(name, data); };
    };
    // Only switches the harness's connection off; the command that follows cannot be sent and ends
    // the call at once.
    const auto offline = [](CallHarness& h) { h.connected = false; };
    // clang-format off
    const Row rows[] = {
        {"start from idle", Start::idle, [](CallHarness& h) { h.placeCall(); }, CallPhase::calling,
         "", {"call.invite"}},
        {"start from ended", Start::ended, [](CallHarness& h) { h.placeCall(); },
         CallPhase::calling, "", {"call.invite"}},
        {"invitation not sent", Start::idle,
         [&](CallHarness& h) { offline(h); h.placeCall(); }, CallPhase::ended,
         t("call.networkUnavailableRetry"), {}},
        {"acknowledged", Start::callingUnnumbered,
         ev("call.invite.ack", {{"call_id", 7}, {"conversation_id", 3}}), CallPhase::calling, "",
         {}},
        {"accepted by the peer", Start::calling, ev("call.accepted", {{"call_id", 7}}),
         CallPhase::active, "", {}},
        {"user cancels", Start::calling, [](CallHarness& h) { h.c().cancel(); }, CallPhase::ended,
         t("call.cancelled"), {"call.cancel:7"}},
        {"user hangs up while calling", Start::calling, [](CallHarness& h) { h.c().hangup(); },
         CallPhase::ended, t("call.cancelled"), {"call.cancel:7"}},
        {"busy", Start::callingUnnumbered, ev("call.busy"), CallPhase::ended, t("call.peerBusy"),
         {}},
        {"call error", Start::callingUnnumbered,
         ev("error", {{"code", 50002}, {"message", "busy"}}), CallPhase::ended, t("err.50002"), {}},
        {"error of another kind while calling", Start::callingUnnumbered,
         ev("error", {{"code", 50011}}), CallPhase::calling, "", {}},
        {"call error while ringing", Start::ringing, ev("error", {{"code", 50005}}),
         CallPhase::ringing, "", {}},
        {"invited while idle", Start::idle, [](CallHarness& h) { h.receiveCall(); },
         CallPhase::ringing, "", {}},
        {"invited during a call whose page is closed: the old call is hung up", Start::active,
         [](CallHarness& h) {
             // Whether the page is open decides: with it closed, call 7 is hung up and call 11
             // takes its place.
             h.c().pageClosed();
             h.receiveCall(app::call_type::kAudio, 11);
         },
         CallPhase::ringing, "",
         {"call.hangup:7"}},
        {"invited during a call whose page is open: ignored", Start::active,
         [](CallHarness& h) {
             // An open page keeps the call, and the new invitation gets no answer.
             h.c().pageOpened();
             h.receiveCall(app::call_type::kAudio, 11);
         },
         CallPhase::active, "", {}},
        {"a malformed or callerless invitation ends no call", Start::active,
         [](CallHarness& h) {
             // The first names its caller as a plain string, the second names none. Both must be
             // refused before call 7 is hung up, or a useless invitation would cost the user a
             // live call.
             h.c().pageClosed();
             h.event("call.invited", {{"call_id", 11}, {"caller", "Dan"}});
             h.event("call.invited", {{"call_id", 11}});
         },
         CallPhase::active, "", {}},
        {"invitation without a caller", Start::idle,
         ev("call.invited", {{"call_id", 11}}), CallPhase::idle, "", {}},
        {"accept", Start::ringing, [](CallHarness& h) { h.c().accept(); }, CallPhase::connecting,
         "", {"call.accept:9"}},
        {"acceptance not sent", Start::ringing,
         [&](CallHarness& h) { offline(h); h.c().accept(); }, CallPhase::ended,
         t("call.networkUnavailable"), {}},
        {"user rejects", Start::ringing, [](CallHarness& h) { h.c().reject(); }, CallPhase::ended,
         t("call.rejected"), {"call.reject:9"}},
        {"user hangs up while ringing", Start::ringing, [](CallHarness& h) { h.c().hangup(); },
         CallPhase::ended, t("call.rejected"), {"call.reject:9"}},
        {"answered on another device", Start::ringing, ev("call.accepted", {{"call_id", 9}}),
         CallPhase::ended, "", {}},
        {"accept ack without a media token: the peer is told", Start::connecting,
         ev("call.accept.ack", {{"call_id", 9}}), CallPhase::ended, t("call.connectFailed"),
         {"call.hangup:9"}},
        {"hang up while connecting", Start::connecting, [](CallHarness& h) { h.c().hangup(); },
         CallPhase::ended, "", {"call.hangup:9"}},
        {"hang up while active", Start::active, [](CallHarness& h) { h.c().hangup(); },
         CallPhase::ended, t("call.ended"), {"call.hangup:7"}},
        {"ended: timeout", Start::calling, ev("call.ended", {{"call_id", 7}, {"reason", "timeout"}}),
         CallPhase::ended, t("call.noAnswer"), {}},
        {"ended: caller hears the peer is not online", Start::calling,
         ev("call.ended", {{"call_id", 7}, {"reason", "offline"}}), CallPhase::ended,
         t("call.peerNotOnline"), {}},
        {"ended: callee hears the peer went offline", Start::connecting,
         ev("call.ended", {{"call_id", 9}, {"reason", "offline"}}), CallPhase::ended,
         t("call.peerOffline"), {}},
        {"ended: any other reason", Start::active, ev("call.ended", {{"call_id", 7}}),
         CallPhase::ended, t("call.ended"), {}},
        {"ended after the end", Start::ended, ev("call.ended", {{"call_id", 7}}), CallPhase::ended,
         t("call.peerRejected"), {}},
        {"rejected by the peer", Start::calling, ev("call.rejected", {{"call_id", 7}}),
         CallPhase::ended, t("call.peerRejected"), {}},
        {"cancelled by the peer", Start::ringing, ev("call.cancelled", {{"call_id", 9}}),
         CallPhase::ended, t("call.peerCancelled"), {}},
        {"cancelled during the end replaces the text", Start::ended,
         ev("call.cancelled", {{"call_id", 7}}), CallPhase::ended, t("call.peerCancelled"), {}},
        {"reconnected while calling: cancelled at the server", Start::calling,
         ev("ws.reconnected"), CallPhase::ended, t("call.networkFluctuation"), {"call.cancel:7"}},
        {"reconnected while ringing: hung up at the server", Start::ringing, ev("ws.reconnected"),
         CallPhase::ended, t("call.networkFluctuation"), {"call.hangup:9"}},
        {"reconnected while active", Start::active, ev("ws.reconnected"), CallPhase::ended,
         t("call.networkFluctuation"), {"call.hangup:7"}},
        {"reconnected while idle", Start::idle, ev("ws.reconnected"), CallPhase::idle, "", {}},
    };
    // clang-format on
    for (const Row& row : rows) {
        CallHarness h;
        reach(h, row.start);
        // Drops what reach() sent, so that the row sees only the messages of its own step. For
        // "user cancels" that leaves call.cancel:7 without the earlier invitation.
        h.sent.clear();
        row.act(h);
        EXPECT_EQ(h.s().phase, row.phase) << row.name;
        EXPECT_EQ(h.s().endReason, row.endText) << row.name;
        EXPECT_EQ(h.sent, row.sends) << row.name;
    }
}

TEST_F(CallControllerTest, EventsOfNoCallOrAnotherCallChangeNothingInAnyPhase) {
    const char* events[] = {"call.accept.ack", "call.accepted", "call.rejected", "call.cancelled",
                            "call.ended"};
    // No number, a foreign one, and 0. An outgoing call without acknowledgement also has callId 0,
    // so a plain comparison of numbers would take the 0 for a match.
    const QJsonObject datas[] = {{}, {{"call_id", 99}}, {{"call_id", 0}}};
    for (Start start : {Start::idle, Start::callingUnnumbered, Start::calling, Start::ringing,
                        Start::connecting, Start::active, Start::ended}) {
        for (const char* event : events) {
            for (const QJsonObject& data : datas) {
                CallHarness h;
                reach(h, start);
                const CallState before = h.s();
                h.event(event, data);
                EXPECT_EQ(h.s(), before)
                    << event << " start " << int(start) << " data " << data.size();
            }
        }
    }
    // Busy is the answer to an invitation: it ends nothing once the call has its number.
    for (Start start : {Start::calling, Start::ringing, Start::connecting, Start::active}) {
        CallHarness h;
        reach(h, start);
        const CallState before = h.s();
        // The event carries no number, so the controller has to tell from its own state that no
        // invitation awaits an answer.
        h.event("call.busy");
        EXPECT_EQ(h.s(), before) << int(start);
    }
}

TEST_F(CallControllerTest, AMalformedEventFailsWithoutChangingAnything) {
    CallHarness h;
    h.placeCall();
    const CallState before = h.s();
    // Both are refused as a whole: the first has its number as a string, the second a valid 7
    // beside a callee that is no object. Neither may number the call.
    h.event("call.invite.ack", {{"call_id", "7"}});
    h.event("call.invite.ack", {{"call_id", 7}, {"callee", "Bob"}});
    EXPECT_EQ(h.s(), before);
    // The invitation is still waiting for its real acknowledgement.
    h.event("call.invite.ack",
            {{"call_id", 7}, {"callee", QJsonObject{{"user_id", 42.9}, {"name", "Robert"}}}});
    EXPECT_EQ(h.s().callId, 7);
    // 42.9 is cut to 42, not rounded, and the name is taken from the acknowledgement.
    EXPECT_EQ(h.s().peer, (CallPeer{42, "Robert", ""}));
}

TEST_F(CallControllerTest, PlacingACallOpensThePageAndInvitesThePeer) {
    CallHarness h;
    h.c().startCall(QStringLiteral("/a/bob.png"), 42, QStringLiteral("Bob"), call_type::kVideo);
    const CallState& s = h.s();
    EXPECT_EQ(s.phase, CallPhase::calling);
    EXPECT_TRUE(s.isCaller);
    EXPECT_EQ(s.callType, call_type::kVideo);
    EXPECT_EQ(s.peer, (CallPeer{42, QStringLiteral("Bob"), QStringLiteral("/a/bob.png")}));
    EXPECT_EQ(h.pagesOpened, 1);
    EXPECT_EQ(h.sent, QStringList{"call.invite"});

    // A live call is never replaced, and the open page is not pushed again.
    h.c().pageOpened();
    h.c().startCall(QString(), 43, QStringLiteral("Dan"), call_type::kAudio);
    EXPECT_EQ(h.s().peer.userId, 42);
    EXPECT_EQ(h.pagesOpened, 1);
}

TEST_F(CallControllerTest, AnInvitationRingsNotifiesAndBringsTheWindowUp) {
    CallHarness h;
    h.inBackground = true;
    h.receiveCall(call_type::kVideo);
    EXPECT_EQ(h.s().phase, CallPhase::ringing);
    EXPECT_FALSE(h.s().isCaller);
    EXPECT_EQ(h.s().callId, 9);
    EXPECT_EQ(h.s().conversationId, 3);
    EXPECT_EQ(h.pagesOpened, 1);
    EXPECT_EQ(h.broughtToFront, 1);
    // A toast is recorded as the caller's name and the text; a video call picks the video wording.
    EXPECT_EQ(h.toasts, QStringList{"Bob|" + t("call.inviteVideo")});

    // Every way the ringing ends withdraws the notification.
    h.c().reject();
    EXPECT_GE(h.toastsCancelled, 1);
}

TEST_F(CallControllerTest, APageThatCannotOpenLetsALaterInvitationReplaceTheCall) {
    CallHarness h;
    h.pageThrows = true;
    h.receiveCall();
    // The call rings even though its page failed to open. That failure must not count as an open
    // page, or call 11 would be ignored in favour of a call the user cannot see.
    EXPECT_EQ(h.s().phase, CallPhase::ringing);
    h.pageThrows = false;
    h.receiveCall(call_type::kAudio, 11);
    EXPECT_EQ(h.s().callId, 11);
    EXPECT_EQ(h.pagesOpened, 1);
}

// ---- Cancelling before the server numbered the call
// ----------------------------------------------

TEST_F(CallControllerTest, ACancelBeforeTheAcknowledgementWaitsForItsNumber) {
    CallHarness h;
    h.placeCall();
    // No number is known yet, so nothing can be cancelled at the server; the cancel waits for the
    // acknowledgement.
    h.c().cancel();
    EXPECT_EQ(h.s().phase, CallPhase::ended);
    EXPECT_EQ(h.sent, QStringList{"call.invite"});  // never "call.cancel:0"

    // A new call is placed before the first one's number arrives: each answer finds its own call.
    h.placeCall();
    // Acknowledgements are matched to invitations in the order they were sent. 11 answers the
    // cancelled first one and is cancelled at once, while the live call keeps callId 0 until 12
    // arrives.
    h.event("call.invite.ack", {{"call_id", 11}});
    EXPECT_EQ(h.sent, (QStringList{"call.invite", "call.invite", "call.cancel:11"}));
    EXPECT_EQ(h.s().phase, CallPhase::calling);
    EXPECT_EQ(h.s().callId, 0);
    h.event("call.invite.ack", {{"call_id", 12}});
    EXPECT_EQ(h.s().callId, 12);

    // A repeated acknowledgement numbers nothing.
    h.event("call.invite.ack", {{"call_id", 13}});
    EXPECT_EQ(h.s().callId, 12);
}

TEST_F(CallControllerTest, ABusyAnswerToACancelledInvitationLeavesTheNextCallAlone) {
    CallHarness h;
    h.placeCall();
    // A hang-up while calling is a cancel, so this invitation still waits for its answer. Busy has
    // no number, so the order alone says which invitation it belongs to.
    h.c().hangup();
    h.placeCall();
    h.event("call.busy");  // the first invitation's answer
    EXPECT_EQ(h.s().phase, CallPhase::calling);
    h.event("call.busy");
    EXPECT_EQ(h.s().phase, CallPhase::ended);
    EXPECT_EQ(h.s().endReason, t("call.peerBusy"));
}

// ---- Timers on the test's clock
// ------------------------------------------------------------------

TEST_F(CallControllerTest, TheEndTextStaysFor1600MsAndAnOldTimerNeverResetsANewCall) {
    CallHarness h;
    reach(h, Start::ended);
    // One millisecond before the limit the end still stands; at 1600 the whole state is reset, not
    // only the phase.
    h.clock->advance(1599ms);
    EXPECT_EQ(h.s().phase, CallPhase::ended);
    h.clock->advance(1ms);
    EXPECT_EQ(h.s(), CallState::idle());

    // Restarted by a late end event during the end.
    reach(h, Start::ended);
    h.clock->advance(1000ms);
    h.event("call.cancelled", {{"call_id", 7}});
    // This is 2000 ms after the first end, whose timer was due at 1600. The late event at 1000
    // started a new 1600, so idle comes at 2600.
    h.clock->advance(1000ms);
    EXPECT_EQ(h.s().phase, CallPhase::ended);
    h.clock->advance(600ms);
    EXPECT_EQ(h.s().phase, CallPhase::idle);

    // A new call during the end.
    reach(h, Start::ended);
    h.clock->advance(1000ms);
    h.placeCall();
    // Runs past the moment at which the old end timer was due; the new call must not be reset to
    // idle.
    h.clock->advance(5000ms);
    EXPECT_EQ(h.s().phase, CallPhase::calling);
}

TEST_F(CallControllerTest, TheConnectWatchdogEndsAnAcceptedCallAfter20s) {
    CallHarness h;
    h.acceptCall();
    h.sent.clear();
    h.clock->advance(19999ms);
    EXPECT_EQ(h.s().phase, CallPhase::connecting);
    // At 20000 ms the call is given up and, having been accepted, is hung up at the server.
    h.clock->advance(1ms);
    EXPECT_EQ(h.s().phase, CallPhase::ended);
    EXPECT_EQ(h.s().endReason, t("call.connectTimeout"));
    EXPECT_EQ(h.sent, QStringList{"call.hangup:9"});

    // The watchdog of a call that ended another way fires into nothing.
    CallHarness other;
    other.acceptCall();
    other.c().hangup();
    other.clock->advance(1600ms);
    other.receiveCall(call_type::kAudio, 12);
    other.c().accept();
    // Counted from the first acceptance this is 1600 + 19000 = 20600 ms: past the first watchdog's
    // 20000, short of the second's 21600.
    other.clock->advance(19000ms);
    EXPECT_EQ(other.s().phase, CallPhase::connecting);
}

TEST_F(CallControllerTest, TheRingStartsAfter500MsRepeatsAndStopsWithTheRinging) {
    struct Case {
        const char* name;
        std::function<void(CallHarness&)> start;
        std::chrono::milliseconds interval;
        QString sound;
    };
    const QString ringin = CallRing::incomingCandidates().value(1);
    const Case cases[] = {
        {"outgoing, no system sound", [](CallHarness& h) { h.placeCall(); }, 5000ms,
         "asset:sounds/notify.wav"},
        {"incoming, the second system sound",
         [&](CallHarness& h) {
             // Only the second candidate exists as a file, so the search has to go past the first.
             h.files.insert(ringin);
             h.receiveCall();
         },
         2000ms, ringin},
    };
    for (const Case& c : cases) {
        CallHarness h;
        c.start(h);
        // The first sound comes at 500 ms and the next an interval later: at 5500 ms for the
        // outgoing call, at 2500 ms for the incoming one.
        h.clock->advance(499ms);
        EXPECT_TRUE(h.ring->plays.isEmpty()) << c.name;
        h.clock->advance(1ms);
        EXPECT_EQ(h.ring->plays, QStringList{c.sound}) << c.name;
        h.clock->advance(c.interval);
        EXPECT_EQ(h.ring->plays.size(), 2) << c.name;
        h.c().hangup();
        EXPECT_GE(h.ring->stops, 1) << c.name;
        // Three more intervals would bring more sounds if the ring's timer still ran.
        h.clock->advance(c.interval * 3);
        EXPECT_EQ(h.ring->plays.size(), 2) << c.name;
    }
}

TEST_F(CallControllerTest, NoRingDuringAMeetingOrAfterTheCallEndedWithinHalfASecond) {
    CallHarness meeting;
    meeting.inMeeting = true;
    meeting.placeCall();
    meeting.receiveCall();
    meeting.clock->advance(10s);
    EXPECT_TRUE(meeting.ring->plays.isEmpty());

    CallHarness offline;
    offline.connected = false;
    offline.placeCall();
    // The call ended at once for want of a connection. Two seconds cover both the 500 ms before a
    // ring and the 1600 ms of the end text, hence idle below.
    offline.clock->advance(2s);
    EXPECT_TRUE(offline.ring->plays.isEmpty());
    EXPECT_EQ(offline.s().phase, CallPhase::idle);

    // Accepted before the ring started: it never starts.
    CallHarness quick;
    quick.receiveCall();
    quick.clock->advance(200ms);
    quick.c().accept();
    // Stays within the 20 s connect limit, so the call is not ended by its watchdog and the
    // acceptance alone keeps the ring silent.
    quick.clock->advance(10s);
    EXPECT_TRUE(quick.ring->plays.isEmpty());
}

TEST_F(CallControllerTest, TheTickerCountsOnlyWhileActive) {
    CallHarness h;
    h.activeCall();
    // Whole seconds are counted: 3500 ms give 3.
    h.clock->advance(3500ms);
    EXPECT_EQ(h.s().elapsedSeconds, 3);
    h.c().hangup();
    // Below the 1600 ms after which the state is reset, so the counted seconds are still there and
    // show that the ticker stopped.
    h.clock->advance(1000ms);
    EXPECT_EQ(h.s().elapsedSeconds, 3);
}

}  // namespace
}  // namespace app
