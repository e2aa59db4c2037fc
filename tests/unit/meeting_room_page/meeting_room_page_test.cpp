/*
 * Drives the meeting room page through mouse clicks, key presses, resizes and pushed socket
 * events, then checks the outcome in its widgets, in the room's state and in the call counts of
 * the fake remote. The first fixture creates pages without a router or a shell; the second puts a
 * router into a window, so that a page can also be covered, popped or replaced. Canned replies
 * have to be set before the page or click that triggers the request, and events have to settle
 * before anything is checked. Much of it turns on who keeps a room alive: a page, the active
 * meeting, or both. Deleting a page by hand stands for the shell dropping it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QLabel>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/storage/server_config.h"
#include "engine/storage/preference_store.h"
#include "engine/router/router.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/pages/meeting_end_page.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/pages/qr_code_share_page.h"
#include "features/meeting/widgets/invite/meeting_share_notice.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "features/meeting/widgets/camera_sources/monitor_tile.h"
#include "features/meeting/widgets/video/room_layout_view.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/widgets/room/meeting_control_bar.h"
#include "features/meeting/widgets/room/hand_raise_banner.h"
#include "features/meeting/widgets/room/meeting_ctrl_button.h"
#include "features/meeting/widgets/room/meeting_info_chip.h"
#include "features/meeting/widgets/room/meeting_tool_button.h"
#include "features/meeting/widgets/room/meeting_top_bar.h"
#include "shared/widgets/window_snack.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using room_page::CtrlButton;
using room_page::TopBarButton;

// Holds at most one page under test. Tests that need a second page delete the first or keep it
// elsewhere, because opening a new one overwrites page_ without deleting the old page.
class MeetingRoomPageTest : public MeetingRoomFixture {
protected:
    // The two members set here are what later tests count: the "2" of the head count chip and the
    // badge of 2 on the participants button. A test that needs other members replaces the list
    // before it opens its page.
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        remote_->participants.value.participants = {member(kMe, QStringLiteral("Me")),
                                                    member(kOther, QStringLiteral("Other"))};
    }
    // The page goes before the base class tears down, since it was built on the container. If a
    // test or the router has already destroyed it, page_ is null and the delete does nothing.
    void TearDown() override {
        delete page_;
        settle(3);
        MeetingRoomFixture::TearDown();
    }

    // A page for meeting 7 in a window of |width|, joined with |reply|.
    MeetingRoomPage* openPage(JoinMeetingResult reply, bool embedded = false, int width = 1200) {
        // The reply must be in place before the page exists, because opening the page is what
        // joins. Only the value is written, so a failure that a test set beforehand stays in force
        // and the join fails.
        remote_->join.value = std::move(reply);
        // Without a parent the page is a window of its own and belongs to the test. The meeting
        // id, the code and the missing password match openActive(), so an embedded page finds the
        // active meeting's room instead of making a second one.
        page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                    QStringLiteral("884422"), std::nullopt, embedded);
        page_->resize(width, 720);
        page_->show();
        settle();
        return page_;
    }

    // Embedded tests call this before they open the page, so that the active meeting already holds
    // the room when the page starts to watch it.
    void openActive() {
        container_->read(activeMeetingProvider)
            .open(ActiveMeeting{.meetingId = kMeetingId,
                                .title = QStringLiteral("Weekly"),
                                .code = QStringLiteral("884422"),
                                .password = std::nullopt,
                                .visible = true});
    }

    void click(QWidget* widget) {
        // A fatal assertion only returns from this helper, not from the test that called it. A
        // null widget is reported and not clicked, and the test goes on with its next line.
        ASSERT_NE(widget, nullptr);
        // The click may end in the destruction of the page and the widget with it, so callers look
        // at page_ again afterwards and do not reuse widget pointers they fetched earlier.
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }

    MeetingCtrlButton* ctrl(CtrlButton id) { return page_->controlBar()->button(id); }

    // A guarded pointer, because the router or a test can destroy the page. It then reads null,
    // which is how tests see that a page has gone, and deleting it again does no harm.
    QPointer<MeetingRoomPage> page_;
};

TEST_F(MeetingRoomPageTest, TheElapsedChipTicksEverySecondByItself) {
    openPage(joinReply());
    MeetingInfoChip* chip = page_->topBar()->elapsedChip();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), "00:00:00");
    // Moves the test clock, not real time. The chip can show the five seconds only once the page
    // reads the clock again on a tick of its own.
    clock_->advance(std::chrono::seconds(5));
    settle();
    int changes = 0;
    // Counting starts after the join has settled, so the state changes of joining do not count
    // against the expected zero.
    engine::Subscription counting = container_->listen(
        meetingRoomProvider(params_),
        [&changes](const MeetingRoomState&, const MeetingRoomState&) { ++changes; });
    // The page's tick runs in real time, so the test waits for one full tick plus 300 ms of slack
    // while the event loop keeps running.
    QTest::qWait(int(MeetingRoomPage::kElapsedTick.count()) + 300);
    EXPECT_EQ(page_->topBar()->elapsedChip()->text(), "00:00:05");
    EXPECT_EQ(changes, 0) << "the chip moved without a change of the room";
}

TEST_F(MeetingRoomPageTest, TheHeadCountChipShowsTheMeetingsOwnLimit) {
    JoinMeetingResult reply = joinReply();
    // The limit comes from the join reply and the count from the member list: two members and a
    // limit of 20 give "2/20".
    reply.meeting.maxParticipants = 20;
    openPage(reply);
    EXPECT_EQ(page_->topBar()->headCountChip()->text(), "2/20");
}

TEST_F(MeetingRoomPageTest, NineHundredPixelsIsWideAndResizingSwitchesAtOnce) {
    // 900 is the first wide width and 899 the last narrow one, so the test steps across the limit
    // by a single pixel each way.
    openPage(joinReply(), false, 900);
    EXPECT_NE(page_->topBar()->toolButton(TopBarButton::layout), nullptr);
    EXPECT_NE(page_->topBar()->toolButton(TopBarButton::camera), nullptr);
    // Chosen while the page is wide, so that the narrow phase, which has no layout button, has a
    // choice to lose.
    page_->setLayoutId(QStringLiteral("surround"));
    page_->resize(899, 720);
    settle();
    EXPECT_EQ(page_->topBar()->toolButton(TopBarButton::layout), nullptr);
    EXPECT_EQ(page_->topBar()->toolButton(TopBarButton::camera), nullptr);
    EXPECT_NE(page_->topBar()->toolButton(TopBarButton::invite), nullptr);
    EXPECT_EQ(ctrl(CtrlButton::mic)->width(), MeetingCtrlButton::kNarrowWidth);
    page_->resize(900, 720);
    settle();
    ASSERT_NE(page_->topBar()->toolButton(TopBarButton::layout), nullptr);
    // The label belongs to the "surround" layout set above. A bar rebuilt with a default layout
    // would show another text here.
    EXPECT_EQ(page_->topBar()->toolButton(TopBarButton::layout)->text(), QStringLiteral("回型"))
        << "the chosen layout survives the narrow window";
    EXPECT_LE(page_->controlBar()->row()->width(), MeetingControlBar::kMaxRowWidth);
}

TEST_F(MeetingRoomPageTest, TheDrawerButtonsToggleTheirTabs) {
    openPage(joinReply());
    click(page_->topBar()->toolButton(TopBarButton::participants));
    EXPECT_EQ(page_->drawerTab(), "participants");
    EXPECT_TRUE(page_->topBar()->toolButton(TopBarButton::participants)->isActive());
    // Counts both members from SetUp, this user included.
    EXPECT_EQ(page_->topBar()->toolButton(TopBarButton::participants)->badgeCount(), 2);
    // A second click on the open tab closes the drawer, which leaves drawerTab() empty.
    click(page_->topBar()->toolButton(TopBarButton::participants));
    EXPECT_FALSE(page_->drawerTab().has_value());
    click(page_->topBar()->toolButton(TopBarButton::chat));
    EXPECT_EQ(page_->drawerTab(), "chat");
    EXPECT_FALSE(page_->topBar()->toolButton(TopBarButton::participants)->isActive());
}

TEST_F(MeetingRoomPageTest, TheMicrophoneButtonRedrawsFromTheRoom) {
    openPage(joinReply(meeting_role::kSpeaker));
    EXPECT_EQ(ctrl(CtrlButton::mic)->look(), room_page::CtrlLook::off);
    click(ctrl(CtrlButton::mic));
    // The room's state is checked next to the look of the button, so a button that merely flipped
    // its own picture would not pass.
    EXPECT_TRUE(state().micEnabled);
    EXPECT_EQ(ctrl(CtrlButton::mic)->look(), room_page::CtrlLook::plain);
    click(ctrl(CtrlButton::mic));
    EXPECT_FALSE(state().micEnabled);
    EXPECT_EQ(ctrl(CtrlButton::mic)->look(), room_page::CtrlLook::off);
}

TEST_F(MeetingRoomPageTest, AHostsBackRequestShowsWhyAndStays) {
    openPage(joinReply(meeting_role::kHost, kMe));
    // Escape is the page's back request. It goes to the page itself, not to a button of the
    // control bar.
    QTest::keyClick(page_, Qt::Key_Escape);
    settle();
    // A page that had closed would leave page_ null, and the lines below would dereference it.
    ASSERT_TRUE(page_);
    EXPECT_TRUE(page_->snackBar()->isVisible());
    EXPECT_EQ(page_->snackBar()->text(), "<host cannot leave>");
    EXPECT_EQ(remote_->leave.calls, 0);
    EXPECT_EQ(state().status, RoomStatus::connected);
}

TEST_F(MeetingRoomPageTest, LeavingAnEmbeddedMeetingEndsTheActiveMeeting) {
    openActive();
    openPage(joinReply(), true);
    click(ctrl(CtrlButton::leave));
    EXPECT_EQ(remote_->leave.calls, 1);
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
}

TEST_F(MeetingRoomPageTest, EndingAsHostAsksFirstThenEndsForEverybody) {
    openActive();
    openPage(joinReply(meeting_role::kHost, kMe), true);
    // The first pass cancels and expects no request, the second confirms and expects exactly one.
    // The dialog is looked up anew in each pass; the cancelled one has to be gone by then, or
    // findChild could return it again.
    for (bool confirm : {false, true}) {
        click(ctrl(CtrlButton::end));
        auto* dialog = page_->window()->findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        click(confirm ? dialog->confirmButton() : dialog->cancelButton());
        EXPECT_EQ(remote_->forceEnd.calls, confirm ? 1 : 0);
    }
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
}

// The room of an active meeting outlives its page: the shell drops the page below 900 px and
// builds a new one above.
TEST_F(MeetingRoomPageTest, TheActiveMeetingKeepsItsRoomAcrossPages) {
    openActive();
    openPage(joinReply(), true);
    ASSERT_EQ(remote_->join.calls, 1);
    // Takes the page away as the shell would. The active meeting is now the only holder of the
    // room, so the room has to stay and the server must not hear a leave.
    delete page_;
    settle();
    EXPECT_TRUE(roomExists());
    EXPECT_EQ(remote_->leave.calls, 0);
    openPage(joinReply(), true);
    // The join count is still that of the first page: the second one found the room connected and
    // did not ask the server again.
    EXPECT_EQ(remote_->join.calls, 1) << "no second join";
    EXPECT_EQ(state().status, RoomStatus::connected);
}

TEST_F(MeetingRoomPageTest, APushedPageTakesItsRoomAlong) {
    openPage(joinReply(), false);
    // No active meeting was opened here, so the page was the room's only holder and the room ends
    // with it.
    delete page_;
    settle();
    EXPECT_FALSE(roomExists());
}

TEST_F(MeetingRoomPageTest, OpeningAnotherMeetingLeavesTheFirst) {
    openActive();
    openPage(joinReply(), true);
    // Replacing the active meeting takes the shell's hold off the first room, and deleting the
    // page takes the last one. The server hears one leave for it, unlike after exit(), where the
    // room goes without a request.
    container_->read(activeMeetingProvider)
        .open(ActiveMeeting{.meetingId = 8, .title = QStringLiteral("Other"), .visible = true});
    delete page_;
    settle();
    EXPECT_EQ(remote_->leave.calls, 1);
    EXPECT_FALSE(roomExists());
}

TEST_F(MeetingRoomPageTest, ExitLetsTheRoomGoWithItsPage) {
    openActive();
    openPage(joinReply(), true);
    // After exit() the page is the only holder left. The room therefore survives this line and
    // ends when the page is deleted.
    container_->read(activeMeetingProvider).exit();
    EXPECT_TRUE(roomExists()) << "the page still watches it";
    delete page_;
    settle();
    EXPECT_FALSE(roomExists());
    EXPECT_EQ(remote_->leave.calls, 0);
}

TEST_F(MeetingRoomPageTest, AFailedJoinShowsTheEndedScreen) {
    // Set before openPage(), which stores a reply as well but leaves the failure alone; the
    // failure decides the outcome of the join.
    remote_->join.failure = transportFailure();
    openPage(joinReply());
    EXPECT_EQ(page_->screen(), room_page::RoomScreen::ended);
    ASSERT_NE(page_->endedView(), nullptr);
    EXPECT_TRUE(page_->endedView()->isVisible());
    EXPECT_FALSE(page_->controlBar()->isVisible());
}

TEST_F(MeetingRoomPageTest, TheEndedScreensBackEndsTheActiveMeetingWithoutAMessage) {
    openActive();
    remote_->join.failure = transportFailure();
    openPage(joinReply(), true);
    ASSERT_EQ(page_->screen(), room_page::RoomScreen::ended);
    // Found by object name, so the name is part of what the test relies on. click() reports a
    // missing button.
    auto* back = page_->endedView()->findChild<QPushButton*>(QStringLiteral("meetingEndedBack"));
    click(back);
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
    // Nothing plays the shell in this test, so the page outlives the active meeting and its snack
    // bar can still be inspected.
    ASSERT_TRUE(page_);
    EXPECT_FALSE(page_->snackBar()->isVisible());
}

TEST_F(MeetingRoomPageTest, MuteAllTellsTheRoomAndSaysSoAtOnceOnlyWhenItWentOut) {
    // The confirmation tells the host that everybody is muted and that participants can turn their
    // microphones on themselves.
    const QString done = QStringLiteral("已全员静音，参会者可手动开启麦克风");
    openPage(joinReply(meeting_role::kHost, kMe));
    click(ctrl(CtrlButton::muteAll));
    EXPECT_TRUE(page_->snackBar()->isVisible());
    EXPECT_EQ(page_->snackBar()->text(), done);
    EXPECT_EQ(socket_->sentOf(QStringLiteral("meeting.mute_all")).size(), 1);

    // Offline nothing goes out, so nothing says it was done.
    page_->snackBar()->hide();
    socket_->connected = false;
    click(ctrl(CtrlButton::muteAll));
    // Any other message may be showing, such as the offline error; only the confirmation is ruled
    // out.
    EXPECT_FALSE(page_->snackBar()->isVisible() && page_->snackBar()->text() == done);
    EXPECT_EQ(state().error, QStringLiteral("<offline>"));
}

}  // namespace
}  // namespace app::testing

namespace app::testing {
namespace {

TEST_F(MeetingRoomPageTest, TheShareAndSignInButtonsReachTheRoom) {
    openPage(joinReply(meeting_role::kSpeaker));
    settle(3);
    // Sharing is tried only once the state has its room object, hence the longer settling before
    // this check.
    ASSERT_TRUE(state().room);
    click(ctrl(CtrlButton::share));
    settle(3);
    EXPECT_TRUE(state().isScreenSharing);

    click(ctrl(CtrlButton::signin));
    settle(3);
    EXPECT_EQ(remote_->signinReply.calls, 1);
}

}  // namespace
}  // namespace app::testing

namespace app::testing {
namespace {

// The surround layout as the page shows it: participants in the top and right strips, the
// meeting's camera sources in the left column.
TEST_F(MeetingRoomPageTest, TheSurroundLayoutPutsTheSourcesInTheLeftColumn) {
    // Seven participants: this user for the main tile and ids 2 to 7 for the strips, which makes
    // three for the top and three for the right.
    QList<ParticipantModel> members{member(kMe, QStringLiteral("Me"))};
    for (qint64 id = 2; id <= 7; ++id) members.append(member(id, QStringLiteral("P%1").arg(id)));
    remote_->participants.value.participants = members;
    openPage(joinReply());
    for (qint64 channel : {12, 13}) {
        CameraPlayItem c;
        c.channelId = channel;
        c.name = QStringLiteral("Hall %1").arg(channel);
        c.playUrl = QStringLiteral("rtsp://cam.test/hall%1").arg(channel);
        c.sourceType = camera_source_type::kRtsp;
        c.ownerUserId = kOther;
        // The sources arrive as socket events after the join, as they do when another member
        // switches a camera on during the meeting.
        push(QStringLiteral("meeting.monitor_enabled"), {{"user_id", kOther}, {"camera", c.toJson()}});
    }
    page_->setLayoutId(QStringLiteral("surround"));
    settle();
    RoomLayoutView* view = page_->videoArea()->layoutView();
    ASSERT_EQ(view->kind(), RoomLayoutKind::Surround);
    const int width = view->width();
    QList<qint64> top, right, leftCameras;
    for (QWidget* tile : view->placedTiles()) {
        // The main tile is among the placed tiles too. Left in, it would be sorted into one of the
        // strips.
        if (tile == view->mainWidget()) continue;
        const QRect at = view->placeOf(tile);
        if (auto* camera = qobject_cast<MonitorTile*>(tile)) {
            EXPECT_EQ(at.left(), RoomLayoutView::kSurroundEdge);
            leftCameras.append(camera->config().item.channelId);
        } else if (auto* person = qobject_cast<VideoTile*>(tile)) {
            const qint64 id = person->config().participant.userId;
            // Tiles are told apart by position only: one whose left edge lies within the last
            // kSurroundBesideSide pixels of the view belongs to the right strip, any other person
            // to the top.
            if (at.left() >= width - RoomLayoutView::kSurroundBesideSide) right.append(id);
            else top.append(id);
        }
    }
    EXPECT_EQ(qobject_cast<VideoTile*>(view->mainWidget())->config().participant.userId, kMe);
    // List equality compares the order too, so the strips must fill by ascending id, the top one
    // first: 2, 3, 4 and then 5, 6, 7.
    EXPECT_EQ(top, (QList<qint64>{2, 3, 4}));
    EXPECT_EQ(right, (QList<qint64>{5, 6, 7}));
    EXPECT_EQ(leftCameras, (QList<qint64>{12, 13}));
}

TEST_F(MeetingRoomPageTest, TheWhiteboardIsHiddenNotRemovedWhenClosed) {
    openPage(joinReply());
    // The card exists before it is first opened, only hidden. The pointer is kept to show at the
    // end that closing did not replace it.
    QWidget* card = page_->videoArea()->overlay(MeetingVideoArea::Overlay::Whiteboard);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());
    room().toggleWhiteboard();
    settle();
    EXPECT_TRUE(card->isVisible());
    const QSize area = page_->videoArea()->size();
    // The card leaves 24 px free at each side, 60 at the top and 100 at the bottom. In an area of
    // 1200 by 600 it starts at (24, 60) and measures 1152 by 440, so it ends at 500.
    EXPECT_EQ(card->geometry(), QRect(24, 60, area.width() - 48, area.height() - 160));
    // The toolbar and the drawing area keep to the card's rounded corners.
    EXPECT_FALSE(card->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(card->mask().contains(QPoint(card->width() - 1, card->height() - 1)));
    // Twelve pixels in along the top edge the mask is already solid, so the rounding takes up no
    // more than that.
    EXPECT_TRUE(card->mask().contains(QPoint(12, 0)));
    EXPECT_TRUE(card->mask().contains(card->rect().center()));
    auto* close = card->findChild<QToolButton*>(QStringLiteral("whiteboardClose"));
    ASSERT_NE(close, nullptr);
    // QRect::right() is left plus width minus one, hence the extra 1. In a card 1152 wide the
    // button's last column is 1143, which leaves the 8 columns from 1144 to 1151 free.
    EXPECT_EQ(close->geometry().topRight(), QPoint(card->width() - 8 - 1, 48));
    click(close);
    EXPECT_FALSE(room().state().isWhiteboardOpen);
    EXPECT_FALSE(card->isVisible());
    // The same widget as before opening, so whatever it holds outlasts being closed.
    EXPECT_EQ(page_->videoArea()->overlay(MeetingVideoArea::Overlay::Whiteboard), card);
}

}  // namespace
}  // namespace app::testing

namespace app::testing {
namespace {

// The pages the room page leaves for: the shell's first page ("/") and a chat ("/chat") the
// meeting was opened from, on the root navigator of one window.
class RoomPageExitTest : public MeetingRoomPageTest {
protected:
    void SetUp() override {
        MeetingRoomPageTest::SetUp();
        // Built on rootNavigatorKey and not on a key of its own, so code that navigates through
        // that key reaches this router. The routes build blank widgets, since the tests check only
        // the location.
        router_ = std::make_unique<engine::Router>(engine::RouterConfig{
            .routes = {engine::RouteEntry(engine::Route{
                           .path = "/",
                           .builder = [](const engine::RouteState&) { return new QWidget; }}),
                       engine::RouteEntry(engine::Route{
                           .path = "/chat",
                           .builder = [](const engine::RouteState&) { return new QWidget; }})},
            .navigatorKey = &rootNavigatorKey});
        window_.setLayout(new QVBoxLayout);
        // Without margins the router's widget fills the whole window, the same 1200 by 720 that an
        // embedded page is given.
        window_.layout()->setContentsMargins(0, 0, 0, 0);
        window_.layout()->addWidget(router_->widget());
        window_.resize(1200, 720);
        window_.show();
    }
    void TearDown() override {
        // Page first, then the router whose widget may be its parent, then the container in the
        // base class. The base TearDown deletes page_ again, which is harmless because it is null
        // by now.
        delete page_;
        settle(3);
        router_.reset();
        MeetingRoomPageTest::TearDown();
    }

    // A page pushed above the chat, as a chat's invitation opens it in a narrow window.
    void pushPage(JoinMeetingResult reply) {
        remote_->join.value = std::move(reply);
        router_->push(QStringLiteral("/chat"));
        page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                    QStringLiteral("884422"), std::nullopt, false);
        // The router holds the page from here on. When it pops the page, the page is destroyed and
        // page_ turns null.
        router_->pushPage(page_);
        settle();
    }
    // A page embedded in the window as the active meeting.
    void embedPage(JoinMeetingResult reply) {
        openActive();
        remote_->join.value = std::move(reply);
        // Parented to the router's widget, so page_->window() is window_ and dialogs and notices
        // appear there, where the tests look for them.
        page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                    QStringLiteral("884422"), std::nullopt, true, router_->widget());
        page_->resize(1200, 720);
        page_->show();
        settle();
    }
    // Null when no overlay is up, which tests also use to check that nothing covers the window.
    ModalOverlay* dialogOnWindow() { return ModalOverlay::topmostOn(ModalOverlay::hostFor(&window_)); }

    std::unique_ptr<engine::Router> router_;
    QWidget window_;
};

// The leave goes through on this computer either way; the reason it did not on the server is
// shown on the screen the user is taken to, which outlives the room page.
TEST_F(RoomPageExitTest, AFailedLeaveIsShownWhereTheUserEndsUp) {
    struct Case {
        const char* name;
        bool refused;
        const char* shown;  // how the notice begins
    };
    const Case cases[] = {{"refused", true, "<leave refused>"},
                          {"failed", false, "<network error>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        embedPage(joinReply());
        // Clears the answer and the call count of the previous case, so a refusal cannot carry
        // over into the failure case.
        remote_->leave = {};
        if (c.refused)
            remote_->leave.value = false;
        else
            remote_->leave.failure = transportFailure();
        click(ctrl(CtrlButton::leave));
        EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
        // Deleting the page before looking for the notice shows that the notice belongs to the
        // window and not to the page.
        delete page_;  // as the shell drops it
        settle();
        ChatSnackBar* notice = windowSnackOf(&window_);
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        // Only the beginning is compared, because the notice may go on after the reason.
        EXPECT_TRUE(notice->text().startsWith(QString::fromLatin1(c.shown)))
            << notice->text().toStdString();
        // Hidden again so that a visible notice in the next case, or after the accepted leave
        // below, can only be a new one.
        notice->hide();
    }
    // A leave the server took says nothing.
    embedPage(joinReply());
    remote_->leave = {.value = true};
    click(ctrl(CtrlButton::leave));
    EXPECT_FALSE(windowSnackOf(&window_)->isVisible());
}

TEST_F(RoomPageExitTest, TheEndedScreensBackTakesOnlyThisPageAway) {
    remote_->join.failure = transportFailure();
    pushPage(joinReply());
    ASSERT_EQ(page_->screen(), room_page::RoomScreen::ended);
    click(page_->endedView()->findChild<QPushButton*>(QStringLiteral("meetingEndedBack")));
    // The page was popped and destroyed, yet the chat beneath it is still the current location:
    // exactly one page went.
    EXPECT_FALSE(page_);
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/chat"));
}

// A meeting opened in the shell while a page of its own covers it (the join window's meeting, say):
// one meeting at a time, so the covered one is left at the server, a host's too, and its page goes.
TEST_F(RoomPageExitTest, AMeetingOpenedInTheShellLeavesAPageOfItsOwn) {
    struct Case {
        const char* name;
        int role;
        qint64 opened;
        std::optional<QString> password;
        bool goes;
        int leaveRequests;
    };
    // Another password is another room: one room per meeting. The member stays in the meeting
    // through the shell's room, so the server hears no leave that could overtake its join.
    const Case cases[] = {
        {"a member, another meeting", meeting_role::kSpeaker, kMeetingId + 1, std::nullopt, true,
         1},
        {"the host, another meeting", meeting_role::kHost, kMeetingId + 1, std::nullopt, true, 1},
        {"the same meeting, another password", meeting_role::kSpeaker, kMeetingId,
         QStringLiteral("4711"), true, 0},
        {"the same meeting", meeting_role::kSpeaker, kMeetingId, std::nullopt, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also sets the call count back to zero, because each case compares the leaves of its own
        // pass.
        remote_->leave = {.value = true};
        // Only the host case names this user as host; the others name user 9, so that this user is
        // an ordinary member.
        pushPage(joinReply(c.role, c.role == meeting_role::kHost ? kMe : 9));
        ASSERT_EQ(router_->currentPage(), page_.data());
        // Title and code differ from the page's even in the last case, where the page still has to
        // stay. What makes it the same room is the meeting id together with the password.
        container_->read(activeMeetingProvider)
            .open(ActiveMeeting{.meetingId = c.opened,
                                .title = QStringLiteral("Other"),
                                .password = c.password,
                                .visible = true});
        settle(3);
        EXPECT_EQ(remote_->leave.calls, c.leaveRequests);
        EXPECT_EQ(page_.isNull(), c.goes);
        if (c.goes) {
            EXPECT_EQ(router_->currentLocation(), QStringLiteral("/chat"));
            EXPECT_FALSE(roomExists()) << "the covered meeting's media run on";
        }
        // Each case starts from the first page with no room left over. The active meeting and the
        // page both let go here, since either alone could keep the room into the next pass.
        container_->read(activeMeetingProvider).exit();
        delete page_;
        router_->go(QStringLiteral("/"));
        settle(3);
    }
}

// A page of its own opened over another's (a chat's invitation in a narrow window): one meeting
// at a time, so the covered one is left at the server as well, and goes once it is shown again.
TEST_F(RoomPageExitTest, APageOfItsOwnOpenedOverAnotherLeavesTheFirst) {
    struct Case {
        const char* name;
        qint64 opened;
        std::optional<QString> password;
        bool goes;
        int leaveRequests;
    };
    const Case cases[] = {
        {"another meeting", kMeetingId + 1, std::nullopt, true, 1},
        {"the same meeting, another password", kMeetingId, QStringLiteral("4711"), true, 0},
        {"the same meeting", kMeetingId, std::nullopt, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote_->leave = {.value = true};
        pushPage(joinReply());
        // The stack is now "/", chat, first meeting, chat, and the second meeting goes on top. Two
        // pops below therefore bring the first meeting back into view.
        router_->push(QStringLiteral("/chat"));
        router_->pushPage(new MeetingRoomPage(*container_, c.opened, QStringLiteral("Other"),
                                              QStringLiteral("112233"), c.password, false));
        settle(3);
        // The leave is sent while the first page is still covered. Only the removal of the page
        // waits until it is shown.
        EXPECT_EQ(remote_->leave.calls, c.leaveRequests);
        ASSERT_TRUE(page_) << "a covered page goes when it is shown again";
        // Back through the second meeting and the chat it was joined from.
        router_->pop();
        router_->pop();
        settle(3);
        EXPECT_EQ(page_.isNull(), c.goes);
        if (c.goes) {
            // With the first meeting gone as well, the chat it was opened from is on top again.
            EXPECT_EQ(router_->currentLocation(), QStringLiteral("/chat"));
            EXPECT_FALSE(roomExists()) << "the covered meeting's media run on";
        }
        // Checked a second time, because the page's removal must not send another leave for a
        // meeting already left.
        EXPECT_EQ(remote_->leave.calls, c.leaveRequests);
        delete page_;
        router_->go(QStringLiteral("/"));
        settle(3);
    }
}

// "Go to messages" on the share page takes every page above the shell away, the room page too:
// the member stays in the meeting, which goes on hidden in the shell, and the server hears no
// leave.
TEST_F(RoomPageExitTest, SharingToMessagesKeepsTheMeetingInTheShell) {
    // ServerConfig is shared by the whole process. It gets an in-memory store and a host for this
    // test and is reset at the end, so that later tests do not inherit them.
    ServerConfig::init(engine::PreferenceStore::inMemory());
    testing_support::await(ServerConfig::instance().setHost(QStringLiteral("meet.example.com")));
    // The shell's part: its embedded page of the active meeting holds the room.
    QPointer<MeetingRoomPage> shellPage;
    // Must listen before the share starts, because the meeting becomes active in the course of it.
    // The page it creates takes hold of the room before the pushed page is destroyed; shellPage
    // keeps it from creating a second one.
    engine::Subscription shell = container_->listen(
        activeMeetingProvider,
        [&](const std::optional<ActiveMeeting>&, const std::optional<ActiveMeeting>& now) {
            if (now && !shellPage)
                shellPage = new MeetingRoomPage(*container_, now->meetingId, now->title, now->code,
                                                now->password, true);
        });
    // No openActive() here: the meeting lives only in the pushed page until sharing hands it to
    // the shell.
    pushPage(joinReply());
    click(page_->topBar()->toolButton(TopBarButton::invite));
    ASSERT_NE(dialogOnWindow(), nullptr);
    click(dialogOnWindow()->findChild<QWidget*>(QStringLiteral("inviteByQrCode")));
    settle();
    ASSERT_NE(dialogOnWindow(), nullptr);
    auto* share = dialogOnWindow()->findChild<QrCodeSharePage*>();
    ASSERT_NE(share, nullptr);
    share->shareToIM();
    ASSERT_NE(share->notice(), nullptr);
    QTest::mouseClick(share->notice()->actionButton(), Qt::LeftButton);
    settle(3);

    EXPECT_FALSE(page_);
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/"));
    EXPECT_EQ(remote_->leave.calls, 0);
    EXPECT_TRUE(roomExists()) << "the meeting was dropped";
    const std::optional<ActiveMeeting> active = container_->readState(activeMeetingProvider);
    ASSERT_TRUE(active);
    // Equal parameters mean the shell watches the very room the page had, not a new one for the
    // same meeting.
    EXPECT_EQ(active->roomParams(), params_);
    EXPECT_FALSE(active->visible);

    // The subscription ends first, so the changes made while cleaning up no longer reach a
    // callback that refers to the local shellPage.
    shell = {};
    container_->read(activeMeetingProvider).exit();
    delete shellPage;
    settle(3);
    ServerConfig::init(nullptr);
}

// The same meeting opened in the shell under a page of its own shares the page's room: leaving
// through the page takes the shell's embedded page along instead of leaving it on a room that is
// over.
TEST_F(RoomPageExitTest, LeavingThroughThePageTakesTheShellsPageOfTheSameRoomAlong) {
    pushPage(joinReply(meeting_role::kSpeaker, 9));
    openActive();
    settle(3);
    ASSERT_TRUE(page_) << "the same room: the page stays";
    // Created by hand because no shell runs in this test. The test owns it and deletes it below,
    // once the active meeting has ended.
    auto* shellPage = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                          QStringLiteral("884422"), std::nullopt, true);
    settle();
    ASSERT_TRUE(container_->readState(activeMeetingProvider));

    click(ctrl(CtrlButton::leave));
    settle(3);
    // Two pages watch the room, but the server is told only once.
    EXPECT_EQ(remote_->leave.calls, 1);
    EXPECT_FALSE(container_->readState(activeMeetingProvider))
        << "the shell drops its embedded page";
    delete shellPage;
    settle(3);
    EXPECT_FALSE(roomExists());
}

// The server announces the end to the host as well, here before it answers the end itself.
TEST_F(RoomPageExitTest, TheHostsOwnEndShowsTheEndPageAndNoOtherDialog) {
    embedPage(joinReply(meeting_role::kHost, kMe));
    // Holds back the answer to the end request, so the server's announcement can arrive in
    // between.
    remote_->forceEnd.held = true;
    click(ctrl(CtrlButton::end));
    auto* confirm = qobject_cast<ConfirmDialog*>(dialogOnWindow()->card());
    ASSERT_NE(confirm, nullptr);
    click(confirm->confirmButton());
    push(QStringLiteral("meeting.ended"));
    settle();
    // The announcement alone must not switch the page to the ended screen while the host's own
    // request is still open.
    EXPECT_EQ(page_->screen(), room_page::RoomScreen::room);
    // Releases the answer. Only now is the end complete and the end page shown on the router.
    remote_->forceEnd.held = false;
    settle();
    EXPECT_NE(qobject_cast<MeetingEndPage*>(router_->currentPage()), nullptr);
    EXPECT_EQ(dialogOnWindow(), nullptr);
    // Looks through the whole window, so a dialog hidden beneath another widget would be found as
    // well.
    EXPECT_TRUE(window_.findChildren<ConfirmDialog*>().isEmpty());
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
}

// The room outlives an embedded page (the shell drops it below 900 px and builds another above):
// a raise is announced once, by the page that was there when it happened.
TEST_F(RoomPageExitTest, AHandRaisedBannerShowsOncePerRaise) {
    embedPage(joinReply(meeting_role::kHost, kMe));
    push(QStringLiteral("meeting.hand_raised"), {{"user_id", kOther}, {"name", "Other"}});
    settle();
    ASSERT_TRUE(page_->handBanner());
    // Only the page goes. The active meeting keeps the room, and with it whatever the room
    // remembers of the first raise.
    delete page_;
    settle();
    embedPage(joinReply(meeting_role::kHost, kMe));
    // The new page must treat the raise it finds in the room as old news; only one that arrives
    // after it was built brings up the banner.
    EXPECT_FALSE(page_->handBanner());
    EXPECT_FALSE(page_->handRaiseBanner()->isVisible());
    push(QStringLiteral("meeting.hand_raised"), {{"user_id", 3}, {"name", "Carol"}});
    settle();
    ASSERT_TRUE(page_->handBanner());
    EXPECT_EQ(page_->handBanner()->name, QStringLiteral("Carol"));
}

}  // namespace
}  // namespace app::testing
