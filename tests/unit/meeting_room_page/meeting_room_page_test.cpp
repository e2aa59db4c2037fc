#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/widgets/meeting_video_area.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/widgets/meeting_control_bar.h"
#include "features/meeting/widgets/meeting_ctrl_button.h"
#include "features/meeting/widgets/meeting_info_chip.h"
#include "features/meeting/widgets/meeting_tool_button.h"
#include "features/meeting/widgets/meeting_top_bar.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using room_page::CtrlButton;
using room_page::TopBarButton;

class MeetingRoomPageTest : public MeetingRoomFixture {
protected:
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        remote_->participants.value.participants = {member(kMe, QStringLiteral("Me")),
                                                    member(kOther, QStringLiteral("Other"))};
    }
    void TearDown() override {
        delete page_;
        settle(3);
        MeetingRoomFixture::TearDown();
    }

    // A page for meeting 7 in a window of |width|, joined with |reply|.
    MeetingRoomPage* openPage(JoinMeetingResult reply, bool embedded = false, int width = 1200) {
        remote_->join.value = std::move(reply);
        page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                    QStringLiteral("884422"), std::nullopt, embedded);
        page_->resize(width, 720);
        page_->show();
        settle();
        return page_;
    }

    void openActive() {
        container_->read(activeMeetingProvider)
            .open(ActiveMeeting{.meetingId = kMeetingId,
                                .title = QStringLiteral("Weekly"),
                                .code = QStringLiteral("884422"),
                                .password = std::nullopt,
                                .visible = true});
    }

    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }

    MeetingCtrlButton* ctrl(CtrlButton id) { return page_->controlBar()->button(id); }

    QPointer<MeetingRoomPage> page_;
};

TEST_F(MeetingRoomPageTest, TheElapsedChipTicksEverySecondByItself) {
    openPage(joinReply());
    MeetingInfoChip* chip = page_->topBar()->elapsedChip();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), "00:00:00");
    clock_->advance(std::chrono::seconds(5));
    settle();
    int changes = 0;
    engine::Subscription counting = container_->listen(
        meetingRoomProvider(params_),
        [&changes](const MeetingRoomState&, const MeetingRoomState&) { ++changes; });
    QTest::qWait(int(MeetingRoomPage::kElapsedTick.count()) + 300);
    EXPECT_EQ(page_->topBar()->elapsedChip()->text(), "00:00:05");
    EXPECT_EQ(changes, 0) << "the chip moved without a change of the room";
}

TEST_F(MeetingRoomPageTest, TheHeadCountChipShowsTheMeetingsOwnLimit) {
    JoinMeetingResult reply = joinReply();
    reply.meeting.maxParticipants = 20;
    openPage(reply);
    EXPECT_EQ(page_->topBar()->headCountChip()->text(), "2/20");
}

TEST_F(MeetingRoomPageTest, NineHundredPixelsIsWideAndResizingSwitchesAtOnce) {
    openPage(joinReply(), false, 900);
    EXPECT_NE(page_->topBar()->toolButton(TopBarButton::layout), nullptr);
    EXPECT_NE(page_->topBar()->toolButton(TopBarButton::camera), nullptr);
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
    EXPECT_EQ(page_->topBar()->toolButton(TopBarButton::layout)->text(), QStringLiteral("回型"))
        << "the chosen layout survives the narrow window";
    EXPECT_LE(page_->controlBar()->row()->width(), MeetingControlBar::kMaxRowWidth);
}

TEST_F(MeetingRoomPageTest, TheDrawerButtonsToggleTheirTabs) {
    openPage(joinReply());
    click(page_->topBar()->toolButton(TopBarButton::participants));
    EXPECT_EQ(page_->drawerTab(), "participants");
    EXPECT_TRUE(page_->topBar()->toolButton(TopBarButton::participants)->isActive());
    EXPECT_EQ(page_->topBar()->toolButton(TopBarButton::participants)->badgeCount(), 2);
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
    EXPECT_TRUE(state().micEnabled);
    EXPECT_EQ(ctrl(CtrlButton::mic)->look(), room_page::CtrlLook::plain);
    click(ctrl(CtrlButton::mic));
    EXPECT_FALSE(state().micEnabled);
    EXPECT_EQ(ctrl(CtrlButton::mic)->look(), room_page::CtrlLook::off);
}

TEST_F(MeetingRoomPageTest, AHostsBackRequestShowsWhyAndStays) {
    openPage(joinReply(meeting_role::kHost, kMe));
    QTest::keyClick(page_, Qt::Key_Escape);
    settle();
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
    delete page_;
    settle();
    EXPECT_TRUE(roomExists());
    EXPECT_EQ(remote_->leave.calls, 0);
    openPage(joinReply(), true);
    EXPECT_EQ(remote_->join.calls, 1) << "no second join";
    EXPECT_EQ(state().status, RoomStatus::connected);
}

TEST_F(MeetingRoomPageTest, APushedPageTakesItsRoomAlong) {
    openPage(joinReply(), false);
    delete page_;
    settle();
    EXPECT_FALSE(roomExists());
}

TEST_F(MeetingRoomPageTest, OpeningAnotherMeetingLeavesTheFirst) {
    openActive();
    openPage(joinReply(), true);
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
    container_->read(activeMeetingProvider).exit();
    EXPECT_TRUE(roomExists()) << "the page still watches it";
    delete page_;
    settle();
    EXPECT_FALSE(roomExists());
    EXPECT_EQ(remote_->leave.calls, 0);
}

TEST_F(MeetingRoomPageTest, AFailedJoinShowsTheEndedScreen) {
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
    auto* back = page_->endedView()->findChild<QPushButton*>(QStringLiteral("meetingEndedBack"));
    click(back);
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
    ASSERT_TRUE(page_);
    EXPECT_FALSE(page_->snackBar()->isVisible());
}

TEST_F(MeetingRoomPageTest, MuteAllTellsTheRoomAndSaysSoAtOnce) {
    openPage(joinReply(meeting_role::kHost, kMe));
    click(ctrl(CtrlButton::muteAll));
    EXPECT_TRUE(page_->snackBar()->isVisible());
    EXPECT_EQ(page_->snackBar()->text(), QStringLiteral("已全员静音，参会者可手动开启麦克风"));
    EXPECT_EQ(socket_->sentOf(QStringLiteral("meeting.mute_all")).size(), 1);
}

}  // namespace
}  // namespace app::testing

namespace app::testing {
namespace {

TEST_F(MeetingRoomPageTest, TheShareAndSignInButtonsReachTheRoom) {
    openPage(joinReply(meeting_role::kSpeaker));
    settle(3);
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

TEST_F(MeetingRoomPageTest, TheWhiteboardIsHiddenNotRemovedWhenClosed) {
    openPage(joinReply());
    QWidget* card = page_->videoArea()->overlay(MeetingVideoArea::Overlay::Whiteboard);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());
    room().toggleWhiteboard();
    settle();
    EXPECT_TRUE(card->isVisible());
    const QSize area = page_->videoArea()->size();
    EXPECT_EQ(card->geometry(), QRect(24, 60, area.width() - 48, area.height() - 160));
    auto* close = card->findChild<QToolButton*>(QStringLiteral("whiteboardClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->geometry().topRight(), QPoint(card->width() - 8 - 1, 48));
    click(close);
    EXPECT_FALSE(room().state().isWhiteboardOpen);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(page_->videoArea()->overlay(MeetingVideoArea::Overlay::Whiteboard), card);
}

}  // namespace
}  // namespace app::testing
