/*
 * Checks that a meeting or call ends when its session does, whether the user signs out or the
 * server refuses the token, and that the next user on the same client inherits nothing. Each
 * result is looked at from several sides: the participants the media server lists, the requests
 * the test server counted, and the client's own state. The helpers build on each other: one starts
 * a meeting or call, one ends the session, one checks the remains, and one signs in the next user.
 * That order matters, because the later helpers rely on request counts, scripts and the call room
 * left by the earlier ones. Two further tests cover switching meetings and a call arriving over an
 * open dialog.
 */
#include <QJsonArray>
#include <QTest>

#include "core/notification/notification_service.h"
#include "core/router/route_guard.h"
#include "core/shell/return_meeting_button.h"
#include "engine/media/media_room.h"
#include "engine/media/scoped_media_engine.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/call/pages/call_page.h"
#include "features/call/providers/call_controller.h"
#include "features/call/widgets/call_round_button.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/widgets/room/meeting_control_bar.h"
#include "features/meeting/widgets/room/meeting_ctrl_button.h"
#include "features/screens/screens.h"
#include "sfu_process.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "tests/integration/call_e2e/call_client.h"
#include "tests/integration/call_e2e/synthetic_media_engine.h"
#include "tests/integration/contact_screens/contact_flow_fixture.h"
#include "tests/server/demo_data.h"

namespace app::login_testing {
namespace {

using namespace std::chrono_literals;
using room_page::CtrlButton;
using testing_support::waitUntil;

constexpr qint64 kAlicesMeeting = 1001;  // hosted by Alice, with a password
constexpr qint64 kBobsMeeting = 1002;    // Alice is invited, no password
// How soon the media server must see a member go.
constexpr auto kGone = 5s;

// The whole client with real media through the LiveKit-protocol test server: what is live in a
// session (a meeting, a call) ends with it, and the next user of the same client starts clean.
class SessionMediaFlowTest : public ContactFlowTest {
protected:
    // One media server process serves the whole suite, so its rooms outlive a single test. Checks
    // therefore ask for a given identity in a given room, or for given identities, and not for an
    // empty server.
    static void SetUpTestSuite() {
        ContactFlowTest::SetUpTestSuite();
        sfu_ = new SfuProcess();
    }
    static void TearDownTestSuite() {
        delete sfu_;
        sfu_ = nullptr;
    }

    // The test server must know the media server's address and keys before anyone joins, since its
    // join replies point there. An empty address means that the process did not come up, and the
    // test stops with its error text.
    void SetUp() override {
        ContactFlowTest::SetUp();
        ASSERT_FALSE(sfu_->url().isEmpty()) << sfu_->error().toStdString();
        server_->setMediaRoom({sfu_->url(), QString::fromLatin1(sfu_->apiKey()),
                               QString::fromLatin1(sfu_->apiSecret())});
        media_ = testing_media::syntheticMediaEngine();
        // The notification service is a singleton shared by all tests in the process, so a flag
        // left over from an earlier test is cleared here.
        NotificationService::instance().inMeeting = false;
    }

    // The order matters: Bob's client goes first, then the base fixture takes down Alice's client,
    // and the media engine is released last so that it is still there while her client shuts down.
    void TearDown() override {
        bob_.reset();
        ContactFlowTest::TearDown();
        media_.reset();
    }

    // The identities the media server holds in |room|, or in every room when empty.
    QStringList inMediaServer(const QString& room = {}) const {
        // Each call asks the media server anew, which is what makes it usable inside waitUntil.
        // Missing keys in the reply read as empty arrays and give an empty list. Without a room
        // name, someone in two rooms is listed twice.
        QStringList identities;
        for (const auto& r : sfu_->rooms().value("rooms").toArray()) {
            if (!room.isEmpty() && r.toObject().value("name").toString() != room) continue;
            for (const auto& p : r.toObject().value("participants").toArray())
                identities << p.toObject().value("identity").toString();
        }
        return identities;
    }
    // Must match the identity under which the media server lists a user: id 7 gives "u-7". The
    // room names follow the same idea, so meeting 1001 is looked up as "meeting-1001".
    QString identity(const char* user) const { return QStringLiteral("u-%1").arg(userId(user)); }
    static QString meetingRoom(qint64 id) { return QStringLiteral("meeting-%1").arg(id); }

    int requests(const char* method, const QString& path) const {
        return server_->requestCount(method, path);
    }

    MeetingRoomPage* embeddedPage() {
        return shell() ? qobject_cast<MeetingRoomPage*>(shell()->meetingRoom()) : nullptr;
    }

    // Alice's own meeting, embedded, joined with its media room, her microphone on.
    void joinAlicesMeetingAndUnmute() {
        container()
            .read(activeMeetingProvider)
            .open(ActiveMeeting{
                .meetingId = kAlicesMeeting,
                .title = QStringLiteral("周例会"),
                .code = QStringLiteral("123456789"),
                .password = QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword),
                .visible = true});
        ASSERT_TRUE(waitUntil([&] { return embeddedPage() != nullptr; }));
        MeetingRoomPage* page = embeddedPage();
        // Asks for more than a joined meeting: the media room must exist and be connected itself,
        // because the microphone is switched on next.
        ASSERT_TRUE(waitUntil(
            [&] {
                const MeetingRoomState& s = page->room().state();
                return s.status == RoomStatus::connected && s.room && s.room->isConnected();
            },
            20s));
        QTest::mouseClick(page->controlBar()->button(CtrlButton::mic), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page->room().state().micEnabled; }, 10s));
        // The client's own state is not taken as proof. Alice must also be listed by the media
        // server, or the later check that she is gone would pass without her ever having been
        // there.
        ASSERT_TRUE(waitUntil([&] {
            return inMediaServer(meetingRoom(kAlicesMeeting)).contains(identity("alice"));
        }));
        ASSERT_TRUE(NotificationService::instance().inMeeting);
    }

    // The server ends Alice's session by itself: the token is refused and so is the refresh.
    void refuseTheSession() {
        // Both replies are scripted before the profile request is sent, so the refusal of the
        // profile and that of the refresh are in place when the client needs them. The scripts are
        // removed in expectTheNextUserStartsClean(), before the next sign-in.
        server_->script("POST", "/auth/refresh",
                        testserver::Script::reply(20008, "refresh refused"));
        server_->script("GET", "/auth/profile", testserver::Script::reply(20002, "token expired"));
        container().read(authProvider).refreshProfile();
    }

    void signOut() {
        // The coroutine sets this flag through a reference, so the function must not return before
        // it is done; the wait below keeps both the flag and the lambda alive meanwhile.
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await container().read(authProvider).logout();
            done = true;
        };
        run();
        ASSERT_TRUE(waitUntil([&] { return done; }, 20s));
    }

    // After the session: the sign-in screen, nothing of the meeting left, no request for it.
    void expectTheMeetingGone(int leaveRequests) {
        // The steps run in a fixed order: the leave requests are counted before the request log is
        // cleared, and the log is cleared before the quiet period that looks for stray polling.
        ASSERT_TRUE(reaches(QString::fromLatin1(locations::kLogin)));
        EXPECT_TRUE(waitUntil(
            [&] { return !inMediaServer(meetingRoom(kAlicesMeeting)).contains(identity("alice")); },
            kGone))
            << "the media server still holds Alice";
        // The caller passes the expected number: 1 after a sign-out, which still tells the server,
        // and 0 after a refused session.
        EXPECT_EQ(requests("POST", QStringLiteral("/meetings/%1/leave").arg(kAlicesMeeting)),
                  leaveRequests);
        EXPECT_FALSE(container().readState(activeMeetingProvider).has_value());
        EXPECT_FALSE(NotificationService::instance().inMeeting);
        // The provider is looked up by these parameters, so they must equal the ones the meeting
        // was opened with. With another password the lookup would ask about a different room and
        // the check would prove nothing.
        const MeetingRoomParams params{
            kAlicesMeeting, QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword)};
        EXPECT_TRUE(waitUntil([&] { return !container().exists(meetingRoomProvider(params)); }))
            << "the room is still alive";
        // Starts the count from zero and then listens for 1.5 seconds. A participants request in
        // that time would mean that something of the room is still at work after the session.
        server_->clearRequests();
        QTest::qWait(1500);
        EXPECT_EQ(requests("GET", QStringLiteral("/meetings/%1/participants").arg(kAlicesMeeting)),
                  0);
    }

    // Another demo user signs in on the same client: no room, no media connection of theirs.
    void expectTheNextUserStartsClean() {
        server_->clearScripts();
        signInByClicks(QStringLiteral("zhangwei"));
        ASSERT_TRUE(reaches("/im"));
        ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
        // What follows checks that things are absent, and absence can't be waited for. The pause
        // gives a wrongly revived room or connection time to show itself.
        QTest::qWait(1000);
        EXPECT_EQ(shell()->meetingRoom(), nullptr);
        EXPECT_FALSE(shell()->returnMeetingButton()->isVisible());
        EXPECT_FALSE(inMediaServer().contains(identity("zhangwei")));
        EXPECT_FALSE(inMediaServer().contains(identity("alice")));
        EXPECT_FALSE(NotificationService::instance().inMeeting);
        // Zero holds after a meeting test only because expectTheMeetingGone() cleared the log,
        // which had Alice's own join in it. In the call tests no meeting was joined at all.
        EXPECT_EQ(requests("POST", QStringLiteral("/meetings/%1/join").arg(kAlicesMeeting)), 0);
    }

    // Bob, a second real client, accepts a call from Alice; both are in the call's media room.
    void callBobAndTalk() {
        bob_ = std::make_unique<CallClient>(
            QStringLiteral("bob"), QString::fromLatin1(testserver::DemoData::kDemoPassword));
        // Bob must be signed in before Alice calls, so that the invitation finds him there. Each
        // phase is then waited for in turn: he can accept only once it rings, and both sides must
        // reach the active phase.
        ASSERT_TRUE(bob_->signIn());
        CallController& alice = container().read(callControllerProvider);
        alice.startCall(QString(), userId("bob"), QStringLiteral("Bob"), call_type::kAudio);
        ASSERT_TRUE(bob_->waitForPhase(CallPhase::ringing));
        bob_->controller().accept();
        ASSERT_TRUE(bob_->waitForPhase(CallPhase::active));
        ASSERT_TRUE(waitUntil([&] { return alice.state().phase == CallPhase::active; }, 15s));
        // The call's id is read once the call is active and kept as the room name, for example
        // "call-7" for id 7. It is stored because Alice's state no longer describes this call
        // after it has ended.
        callRoom_ = QStringLiteral("call-%1").arg(alice.state().callId);
        ASSERT_TRUE(
            waitUntil([&] { return inMediaServer(callRoom_).contains(identity("alice")); }, 15s));
    }

    void expectTheCallGone() {
        ASSERT_TRUE(reaches(QString::fromLatin1(locations::kLogin)));
        // callRoom_ must have been set by callBobAndTalk(). Only Alice's identity is checked, so
        // the result does not depend on how quickly Bob's client leaves the room.
        EXPECT_TRUE(
            waitUntil([&] { return !inMediaServer(callRoom_).contains(identity("alice")); }, kGone))
            << "the media server still holds Alice in the call";
        EXPECT_TRUE(bob_->waitForPhase(CallPhase::idle)) << "Bob heard that the call ended";
        EXPECT_EQ(container().readState(callControllerProvider).phase, CallPhase::idle);
    }

    // The next user calls at once: the controller holds nothing of the last session.
    void expectTheNextUserCanCall() {
        // Bob's client is the same one as in the ended call and is back in the idle phase by now,
        // so it can ring again.
        expectTheNextUserStartsClean();
        CallController& next = container().read(callControllerProvider);
        next.startCall(QString(), userId("bob"), QStringLiteral("Bob"), call_type::kAudio);
        // Read directly after startCall() without running the event loop, so the controller has to
        // enter the calling phase within the call itself. A controller still busy with the last
        // user's call would show up here.
        EXPECT_EQ(next.state().phase, CallPhase::calling);
        EXPECT_TRUE(bob_->waitForPhase(CallPhase::ringing)) << "the invitation went out";
        // Withdraws the call so that the test does not end with one still ringing.
        next.cancel();
    }

    static inline SfuProcess* sfu_ = nullptr;
    std::unique_ptr<engine::media::ScopedMediaEngine> media_;
    std::unique_ptr<CallClient> bob_;
    QString callRoom_;
};

TEST_F(SessionMediaFlowTest, SigningOutDuringAMeetingEndsItBeforeTheNextUser) {
    signInAt(kWide);
    joinAlicesMeetingAndUnmute();
    signOut();
    expectTheMeetingGone(1);
    expectTheNextUserStartsClean();
}

TEST_F(SessionMediaFlowTest, AFailedRefreshDuringAMeetingEndsIt) {
    signInAt(kWide);
    joinAlicesMeetingAndUnmute();
    refuseTheSession();
    // No leave request is expected here, yet the media connection must still close, so the client
    // has to end it on its own side.
    expectTheMeetingGone(0);
    expectTheNextUserStartsClean();
}

TEST_F(SessionMediaFlowTest, SigningOutDuringACallEndsItForBothSides) {
    signInAt(kWide);
    callBobAndTalk();
    signOut();
    expectTheCallGone();
    expectTheNextUserCanCall();
}

TEST_F(SessionMediaFlowTest, AFailedRefreshDuringACallEndsIt) {
    signInAt(kWide);
    callBobAndTalk();
    refuseTheSession();
    expectTheCallGone();
    expectTheNextUserCanCall();
}

TEST_F(SessionMediaFlowTest, ANarrowWindowKeepsTheMeetingAndASecondMeetingLeavesTheFirst) {
    signInAt(kWide);
    container()
        .read(activeMeetingProvider)
        .open(ActiveMeeting{.meetingId = kBobsMeeting,
                            .title = QStringLiteral("产品评审会"),
                            .code = QStringLiteral("839201746"),
                            .visible = true});
    ASSERT_TRUE(waitUntil([&] { return embeddedPage() != nullptr; }));
    MeetingRoomPage* page = embeddedPage();
    ASSERT_TRUE(waitUntil([&] { return page->room().state().status == RoomStatus::connected; }));
    // Being joined and being listed by the media server are separate facts. The second is awaited
    // as well, so that her disappearance from this room later is a real change.
    ASSERT_TRUE(waitUntil(
        [&] { return inMediaServer(meetingRoom(kBobsMeeting)).contains(identity("alice")); }));

    window_->resize(kNarrow);
    QCoreApplication::processEvents();
    ASSERT_EQ(embeddedPage(), page) << "the meeting stays on screen";
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(shell()->bottomBar()->isVisible());
    // Gives a leave or second join caused by the resize time to reach the server before the counts
    // are read. They must still stand at 0 leaves and 1 join.
    QTest::qWait(300);
    EXPECT_EQ(requests("POST", QStringLiteral("/meetings/%1/leave").arg(kBobsMeeting)), 0);
    EXPECT_EQ(requests("POST", QStringLiteral("/meetings/%1/join").arg(kBobsMeeting)), 1);

    // Another meeting opened as a page of its own, as the narrow list and chats do.
    router().pushPage(screens::meetingRoomPage(
        container(), kAlicesMeeting, QStringLiteral("周例会"), QStringLiteral("123456789"),
        QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword), false));
    // Opening the second meeting must end the first by itself; the test never presses leave.
    // Afterwards Alice has to be gone from the first media room and present in the second.
    EXPECT_TRUE(waitUntil([&] {
        return requests("POST", QStringLiteral("/meetings/%1/leave").arg(kBobsMeeting)) == 1;
    }));
    EXPECT_FALSE(container().readState(activeMeetingProvider).has_value());
    EXPECT_TRUE(waitUntil(
        [&] { return !inMediaServer(meetingRoom(kBobsMeeting)).contains(identity("alice")); },
        kGone));
    EXPECT_TRUE(waitUntil(
        [&] { return inMediaServer(meetingRoom(kAlicesMeeting)).contains(identity("alice")); },
        20s));
    // The flag must still be set although the first meeting has ended, because the second is
    // running. Cleaning up the first after the second has begun must not clear it.
    EXPECT_TRUE(NotificationService::instance().inMeeting);
}

TEST_F(SessionMediaFlowTest, AnInvitationWhileADialogIsOpenIsAnsweredByPressingAccept) {
    signInAt(kWide);
    container().read(callControllerProvider);  // as the first socket event of the run does
    QWidget* context = router().currentPage();
    ConfirmDialogOptions options;
    // With this off, a click beside the dialog does not close it. The dialog therefore has to be
    // there still when the call is over, which the end of the test checks.
    options.barrierDismissible = false;
    auto asking = showConfirmDialog(context, QStringLiteral("Delete?"), QStringLiteral("Sure?"),
                                    QStringLiteral("Delete"), options);
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<ConfirmDialog*>() != nullptr; }));

    bob_ = std::make_unique<CallClient>(QStringLiteral("bob"),
                                        QString::fromLatin1(testserver::DemoData::kDemoPassword));
    ASSERT_TRUE(bob_->signIn());
    bob_->controller().startCall(QString(), userId("alice"), QStringLiteral("Alice"),
                                 call_type::kAudio);
    CallPage* call = nullptr;
    // The call page arrives through the router while the dialog is open. The pointer is assigned
    // inside the condition, so it is set once the wait succeeds.
    ASSERT_TRUE(
        waitUntil([&] { return (call = qobject_cast<CallPage*>(router().currentPage())); }));
    QCoreApplication::processEvents();
    QList<CallRoundButton*> shown;
    // Visibility is judged relative to the call page, so buttons hidden for the current phase are
    // left out whatever the state of the windows above it.
    for (CallRoundButton* b : call->findChildren<CallRoundButton*>())
        if (b->isVisibleTo(call)) shown.append(b);
    // The order in which findChildren returns widgets says nothing about their place on screen, so
    // the buttons are sorted from left to right. With buttons at x 700 and 400, the one at 700
    // ends up last and is the one pressed as Accept.
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    ASSERT_EQ(shown.size(), 2);
    QTest::mouseClick(shown.last(), Qt::LeftButton, {}, shown.last()->rect().center());
    // The active phase proves that the press reached the call page and was not swallowed by the
    // open dialog; the other button would not lead to this phase.
    EXPECT_TRUE(waitUntil(
        [&] { return container().readState(callControllerProvider).phase == CallPhase::active; },
        15s))
        << "Accept reached the call page";
    EXPECT_TRUE(bob_->waitForPhase(CallPhase::active));
    // Ending the call must take away the call page alone. The dialog is then looked up afresh and
    // has to be visible, and confirming it closes the question that was open all along.
    container().read(callControllerProvider).hangup();
    EXPECT_TRUE(
        waitUntil([&] { return qobject_cast<CallPage*>(router().currentPage()) == nullptr; }, 5s));
    ConfirmDialog* dialog = window_->findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr) << "the dialog is still there";
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
}

}  // namespace
}  // namespace app::login_testing
