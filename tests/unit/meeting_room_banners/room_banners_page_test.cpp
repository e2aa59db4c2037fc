/*
 * Drives a whole meeting room page against a faked server, clock and socket, and checks what comes
 * and goes over the room: the error toast, the downgrade warning, the sign-in prompt, the
 * raised-hand banner, the results sheet and the dialog at the end of a meeting. A test puts the
 * faked replies in place, opens the page, then pushes socket events, clicks or moves the clock,
 * and calls settle() before it looks at the outcome. The fixture keeps the page and its optional
 * shell window, and takes both down before the base fixture goes. The remote end runs twice from a
 * table, once for a pushed page and once for an embedded one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "core/i18n/i18n.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/widgets/room/downgrade_warning_bar.h"
#include "features/meeting/widgets/room/hand_raise_banner.h"
#include "features/meeting/widgets/room/meeting_bottom_sheet.h"
#include "features/meeting/widgets/room/meeting_control_bar.h"
#include "features/meeting/widgets/room/meeting_ctrl_button.h"
#include "features/meeting/widgets/room/meeting_error_toast.h"
#include "features/meeting/widgets/signin/signin_prompt_card.h"
#include "features/meeting/widgets/signin/signin_results_sheet.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using room_page::CtrlButton;

// Holds one room at a time, either as a window of its own (openPage) or inside a shell window
// (openInShell). The helpers store the page in page_, so that TearDown can remove whatever a test
// left open.
class RoomBannersTest : public MeetingRoomFixture {
protected:
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        // Three members are in the list before a page opens; they are the 3 in the header （1/3）
        // that the results sheet shows.
        remote_->participants.value.participants = {member(kMe, QStringLiteral("Me")),
                                                    member(kOther, QStringLiteral("Other")),
                                                    member(3, QStringLiteral("Carol"))};
    }
    void TearDown() override {
        // The page was built on *container_, so it has to go before the base fixture takes its own
        // things down.
        closeShell();
        MeetingRoomFixture::TearDown();
    }
    void closeShell() {
        // Deleting through a cleared QPointer does nothing, so this also works after a test
        // deleted the page itself, or when it is called a second time. The page goes before the
        // shell, which would otherwise delete it as its child.
        delete page_;
        settle(3);
        shell_.reset();
    }

    MeetingRoomPage* openPage(JoinMeetingResult reply, bool embedded = false) {
        // The reply is set before the page exists, so it is there whenever the page asks to join.
        remote_->join.value = std::move(reply);
        page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                    QStringLiteral("884422"), std::nullopt, embedded);
        page_->resize(1200, 720);
        page_->show();
        // QApplication::focusWidget() reports a widget only in the active window, so the tests
        // that look at the keyboard's focus need this.
        QApplication::setActiveWindow(page_);
        settle();
        return page_;
    }

    // The room in a window with a control of the shell's beside it, as the main window holds it.
    void openInShell() {
        remote_->join.value = joinReply();
        shell_ = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(shell_.get());
        shellButton_ = new QPushButton(QStringLiteral("shell"), shell_.get());
        row->addWidget(shellButton_);
        // The shell is the page's parent here, whereas openPage makes a page with no parent, which
        // only closeShell or the test itself deletes.
        page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                    QStringLiteral("884422"), std::nullopt, false, shell_.get());
        row->addWidget(page_, 1);
        shell_->resize(1300, 720);
        shell_->show();
        QApplication::setActiveWindow(shell_.get());
        settle();
    }
    // The keyboard is on the room or one of its controls.
    ::testing::AssertionResult keyboardInRoom() const {
        QWidget* focus = QApplication::focusWidget();
        // isAncestorOf() is false for the page itself, so the page is compared on its own. With no
        // focus at all the check fails and the message says "nothing".
        if (focus && (focus == page_ || page_->isAncestorOf(focus)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the keyboard is on " << (focus ? focus->objectName().toStdString() : "nothing")
               << (focus == shellButton_ ? " (the shell's)" : "");
    }

    void click(QWidget* widget) {
        // A failed ASSERT here ends only this helper; the test that called it runs on with the
        // failure recorded.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }

    // Clears itself when the page is deleted by any road: the test, closeShell or the shell as its
    // parent.
    QPointer<MeetingRoomPage> page_;
    std::unique_ptr<QWidget> shell_;
    // Belongs to shell_ and is valid only while that window is open; keyboardInRoom() compares its
    // address to name the shell's button in the message.
    QPushButton* shellButton_ = nullptr;
};

// The error comes from a sign-in that fails on its way. The toast must carry the text held in the
// state, and leave when the clock has moved three seconds and the state has dropped the error.
TEST_F(RoomBannersTest, AnErrorWhileConnectedIsAToastThatGoesWithTheError) {
    openPage(joinReply());
    remote_->signinReply.failure = transportFailure();
    room().submitSignin();
    settle();
    ASSERT_TRUE(state().error);
    EXPECT_TRUE(page_->errorToast()->isVisible());
    EXPECT_EQ(page_->errorToast()->text(), *state().error);
    // QRect::bottom() is top + height - 1, so 1 is added on both sides to get the true lower
    // edges. A video area at top 0 and 600 high has bottom() 599 and its edge at 600; the toast
    // must then end at 600 - kBottomGap.
    EXPECT_EQ(page_->errorToast()->geometry().bottom() + 1,
              page_->videoArea()->geometry().bottom() + 1 - MeetingErrorToast::kBottomGap);
    clock_->advance(3s);
    settle();
    EXPECT_FALSE(state().error);
    EXPECT_FALSE(page_->errorToast()->isVisible());
}

// The warning starts at the 10 seconds the server names and counts with the room's clock: after 3
// seconds it reads 7. Keeping the role sends one heartbeat and clears the countdown, and the bar
// goes with it.
TEST_F(RoomBannersTest, TheDowngradeWarningFollowsTheCountdownAndKeepsTheSpeaker) {
    openPage(joinReply(meeting_role::kSpeaker));
    push(QStringLiteral("meeting.downgrade_warning"),
         {{"user_id", kMe}, {"remaining_seconds", 10}});
    settle();
    DowngradeWarningBar* bar = page_->downgradeWarning();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countdownText(), QStringLiteral("10秒后自动转为观看模式"));
    clock_->advance(3s);
    settle();
    EXPECT_EQ(bar->countdownText(), QStringLiteral("7秒后自动转为观看模式"));
    click(bar->keepButton());
    // Nothing else in this test may send a heartbeat, so the single one recorded is that of the
    // button.
    EXPECT_EQ(socket_->sentOf(QStringLiteral("meeting.speaking_heartbeat")).size(), 1);
    EXPECT_FALSE(state().downgradeRemaining);
    EXPECT_FALSE(bar->isVisible());
}

// The prompt takes the keyboard's focus, and a second press while the first sign-in is on its
// way sends nothing more.
TEST_F(RoomBannersTest, ThePromptHasTheFocusAndSignsInOnce) {
    openPage(joinReply());
    // A held reply leaves the sign-in pending, which opens the time in which further presses must
    // do nothing.
    remote_->signinReply.held = true;
    push(QStringLiteral("meeting.signin_request"));
    settle();
    SigninPromptCard* prompt = page_->signinPrompt();
    ASSERT_TRUE(prompt->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), prompt->signinButton());
    // The first Space starts the sign-in; the click and the second Space both land while it is
    // pending, so the count of calls stays at 1.
    QTest::keyClick(prompt->signinButton(), Qt::Key_Space);
    click(prompt->signinButton());
    QTest::keyClick(prompt->signinButton(), Qt::Key_Space);
    settle();
    EXPECT_EQ(remote_->signinReply.calls, 1);
    // Letting the reply through completes the one request, and only then does the prompt go.
    remote_->signinReply.held = false;
    settle();
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_TRUE(state().signedIn);
}

// A sign-in pressed by the keyboard keeps the keyboard in the room, while it is on its way and
// after the control pressed goes: the prompt's button and the control bar's.
TEST_F(RoomBannersTest, SigningInByKeyboardKeepsTheKeyboardInTheRoom) {
    // Each round builds a shell and page of its own. The shell's button gives the focus somewhere
    // wrong to go, which a page alone in its window would not show.
    for (const bool fromPrompt : {true, false}) {
        SCOPED_TRACE(fromPrompt ? "the prompt" : "the control bar");
        openInShell();
        // The control bar's button is the default; the prompt's round replaces it below, once the
        // request has brought the card up.
        QWidget* button = page_->controlBar()->button(CtrlButton::signin);
        if (fromPrompt) {
            push(QStringLiteral("meeting.signin_request"));
            settle();
            button = page_->signinPrompt()->signinButton();
        }
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        // Held so that the focus can be checked twice: while the pressed button waits for its
        // answer, and after it has gone.
        remote_->signinReply.held = true;
        QTest::keyClick(button, Qt::Key_Space);
        settle();
        EXPECT_TRUE(keyboardInRoom()) << "while the sign-in is on its way";
        if (fromPrompt) {  // on the card, not passed on to a control the user did not choose
            QWidget* focus = QApplication::focusWidget();
            // isAncestorOf() is false for a null widget, so a lost focus fails here instead of
            // crashing.
            EXPECT_TRUE(focus == page_->signinPrompt() || page_->signinPrompt()->isAncestorOf(focus));
        }
        remote_->signinReply.held = false;
        settle();
        ASSERT_TRUE(state().signedIn);
        EXPECT_FALSE(page_->signinPrompt()->isVisible());
        // Once signed in, the bar has no sign-in button any more, so |button| may point to a
        // deleted widget and is not used from here on.
        EXPECT_EQ(page_->controlBar()->button(CtrlButton::signin), nullptr);
        EXPECT_TRUE(keyboardInRoom()) << "after the sign-in";
        if (fromPrompt)  // on the room the card leaves
            EXPECT_EQ(QApplication::focusWidget(), page_.data());
        else  // on the bar, next to where the pressed control was
            EXPECT_TRUE(page_->controlBar()->isAncestorOf(QApplication::focusWidget()));
        // Ends this round's room before the next opens its own; the call in TearDown then finds
        // nothing left.
        closeShell();
    }
}

// The faked failure stays in force until it is cleared. The first click therefore fails and leaves
// the prompt up, and the second, after the reset, is a new request (calls goes from 1 to 2) that
// succeeds.
TEST_F(RoomBannersTest, AFailedSignInLeavesThePromptForAnotherTry) {
    openPage(joinReply());
    remote_->signinReply.failure = transportFailure();
    push(QStringLiteral("meeting.signin_request"));
    settle();
    click(page_->signinPrompt()->signinButton());
    EXPECT_EQ(remote_->signinReply.calls, 1);
    ASSERT_TRUE(page_->signinPrompt()->isVisible());
    remote_->signinReply.failure = nullptr;
    click(page_->signinPrompt()->signinButton());
    EXPECT_EQ(remote_->signinReply.calls, 2);
    EXPECT_FALSE(page_->signinPrompt()->isVisible());
}

// Checks on the real page what the timing test checks alone: a later hand replaces the earlier one
// and starts six seconds of its own. Both the value behind the banner and the widget are checked,
// since they must come and go together.
TEST_F(RoomBannersTest, ARaisedHandShowsItsBannerForSixSecondsOrUntilTapped) {
    openPage(joinReply(meeting_role::kHost, kMe));
    push(QStringLiteral("meeting.hand_raised"), {{"user_id", kOther}, {"name", "Other"}});
    settle();
    ASSERT_TRUE(page_->handBanner());
    EXPECT_TRUE(page_->handRaiseBanner()->isVisible());
    EXPECT_EQ(page_->handBanner()->name, QStringLiteral("Other"));
    clock_->advance(4s);
    push(QStringLiteral("meeting.hand_raised"), {{"user_id", 3}, {"name", "Carol"}});
    settle();
    EXPECT_EQ(page_->handBanner()->name, QStringLiteral("Carol"));
    // Nine seconds after the first hand but only five after the second: the banner would be gone
    // if the second hand had not restarted the time.
    clock_->advance(5s);
    settle();
    EXPECT_TRUE(page_->handRaiseBanner()->isVisible());
    // The sixth second of the second hand ends the banner.
    clock_->advance(1s);
    settle();
    EXPECT_FALSE(page_->handBanner());
    EXPECT_FALSE(page_->handRaiseBanner()->isVisible());

    push(QStringLiteral("meeting.hand_raised"), {{"user_id", kOther}, {"name", "Other"}});
    settle();
    // The clock stands still here, so only the tap can have removed the banner.
    click(page_->handRaiseBanner());
    EXPECT_FALSE(page_->handBanner());
    // The own hand makes none.
    push(QStringLiteral("meeting.hand_raised"), {{"user_id", kMe}, {"name", "Me"}});
    settle();
    EXPECT_FALSE(page_->handBanner());
}

// Opening the sheet fetches the sign-ins once and puts the focus on the refresh button. The header
// counts sign-ins against members in the room: one entry gives 1/3, and the two entries after a
// refresh give 2/3.
TEST_F(RoomBannersTest, TheHostReadsTheResultsInASheetThatFollowsTheRoom) {
    openPage(joinReply(meeting_role::kHost, kMe));
    remote_->signins.value = {
        QJsonObject{{"user_id", 2}, {"user", QJsonObject{{"name", "Other"}}},
                    {"signed_at", "2024-05-01 09:05:00"}}};
    click(page_->controlBar()->button(CtrlButton::signinResults));
    MeetingBottomSheet* sheet = page_->signinResultsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(remote_->signins.calls, 1);
    // The share is a floating-point number, hence a tolerance instead of an exact comparison.
    EXPECT_NEAR(sheet->share(), MeetingBottomSheet::kInitialShare, 1e-9);
    auto* results = qobject_cast<SigninResultsSheet*>(sheet->content());
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->headerText().endsWith(QStringLiteral("（1/3）")));
    EXPECT_EQ(QApplication::focusWidget(), results->refreshButton());
    // The fake hands its list over with each answer.
    remote_->signins.value = {
        QJsonObject{{"user_id", 2}, {"signed_at", "2024-05-01 09:05:00"}},
        QJsonObject{{"user_id", 3}}};
    ASSERT_TRUE(results->refreshButton()->isVisible());
    click(results->refreshButton());
    EXPECT_TRUE(results->headerText().endsWith(QStringLiteral("（2/3）")))
        << results->headerText().toStdString();
    click(results->closeButton());
    settle();
    // Closing takes the sheet away altogether; the page then returns null for it instead of a
    // hidden widget.
    EXPECT_EQ(page_->signinResultsSheet(), nullptr);
}

// Two drags of the same sheet: far up, where its share must stop at the maximum, then down to the
// lower edge, where letting go closes it.
TEST_F(RoomBannersTest, DraggingTheSheetStaysWithinItsBoundsOrClosesIt) {
    openPage(joinReply(meeting_role::kHost, kMe));
    click(page_->controlBar()->button(CtrlButton::signinResults));
    // The closed sheet is deleted, and the last check reads this from the cleared pointer.
    QPointer<MeetingBottomSheet> sheet = page_->signinResultsSheet();
    ASSERT_TRUE(sheet);
    const int h = sheet->height();
    // A point in the middle, 5 pixels below the sheet's upper edge.
    const QPoint grip(sheet->width() / 2, sheet->sheetRect().top() + 5);
    QTest::mousePress(sheet, Qt::LeftButton, {}, grip);
    // A move with the button held: no button changes, so the first button argument is NoButton,
    // while the second still lists the left one as pressed. A height of 2 asks for nearly the full
    // area, more than kMaxShare allows.
    QMouseEvent up(QEvent::MouseMove, QPointF(grip.x(), 2), sheet->mapToGlobal(QPointF(grip.x(), 2)),
                   Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(sheet, &up);
    EXPECT_NEAR(sheet->share(), MeetingBottomSheet::kMaxShare, 1e-9);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(grip.x(), 2));
    // The first drag moved the upper edge, so the point to press is worked out again.
    const QPoint top(sheet->width() / 2, sheet->sheetRect().top() + 5);
    QTest::mousePress(sheet, Qt::LeftButton, {}, top);
    // Ten pixels above the lower edge, which leaves next to nothing of the sheet.
    QMouseEvent down(QEvent::MouseMove, QPointF(top.x(), h - 10),
                     sheet->mapToGlobal(QPointF(top.x(), h - 10)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(sheet, &down);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(top.x(), h - 10));
    settle();
    EXPECT_FALSE(sheet);
}

// One way of holding the page. |name| ends the test's name, so it has to be unique and made of
// letters, digits and underscores.
struct EndCase {
    const char* name;
    bool embedded;
};

// Takes only the parameter from WithParamInterface, because RoomBannersTest already brings
// ::testing::Test and TestWithParam would bring it a second time.
class RemoteEndTest : public RoomBannersTest, public ::testing::WithParamInterface<EndCase> {};

// The end from elsewhere: the room is left once, one dialog that only its button closes, and the
// page goes, however often the room redraws meanwhile.
TEST_P(RemoteEndTest, ConfirmsOnceAndTakesThePageAway) {
    const bool embedded = GetParam().embedded;
    // An embedded page belongs to an active meeting, which has to be open beforehand so that the
    // last check can see it cleared.
    if (embedded)
        container_->read(activeMeetingProvider)
            .open(ActiveMeeting{.meetingId = kMeetingId, .title = QStringLiteral("Weekly"),
                                .code = QStringLiteral("884422"), .visible = true});
    openPage(joinReply(), embedded);
    // The server has let everybody go already and refuses the leave that follows.
    remote_->leave.value = false;
    push(QStringLiteral("meeting.ended"));
    // Five redraws between two end events, with no settle() in between: neither may cause a second
    // leave or a second dialog.
    for (int i = 0; i < 5; ++i) page_->toggleDrawer(QStringLiteral("chat"));
    push(QStringLiteral("meeting.ended"));
    settle();
    EXPECT_EQ(page_->screen(), room_page::RoomScreen::ended);
    EXPECT_EQ(remote_->leave.calls, 1);
    // Behind the dialog: the end as such, not the refused leave.
    auto* endedText = page_->endedView()->findChild<QLabel*>(QStringLiteral("meetingEndedText"));
    ASSERT_NE(endedText, nullptr);
    EXPECT_EQ(endedText->text(), app::tr(QStringLiteral("meeting.ended")));
    // The icon's "error" property tells an ordinary end (false) from a removal (true).
    EXPECT_FALSE(page_->endedView()->findChild<QWidget*>(QStringLiteral("meetingEndedIcon"))
                     ->property("error")
                     .toBool());
    // The search starts at the window, because the dialog lies on it and need not be a child of
    // the page.
    const QList<ConfirmDialog*> dialogs = page_->window()->findChildren<ConfirmDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    ConfirmDialog* dialog = dialogs.front();
    EXPECT_EQ(dialog->cancelButton(), nullptr);
    QWidget* host = ModalOverlay::hostFor(page_);
    ModalOverlay* overlay = ModalOverlay::topmostOn(host);
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isBarrierDismissible());
    // With a barrier that cannot be dismissed, Escape must leave the dialog up; the count after it
    // has to be 1 still.
    QTest::keyClick(overlay, Qt::Key_Escape);
    settle();
    ASSERT_EQ(page_->window()->findChildren<ConfirmDialog*>().size(), 1);
    click(dialog->confirmButton());
    settle();
    EXPECT_TRUE(page_->window()->findChildren<ConfirmDialog*>().isEmpty());
    // Confirming closes the dialog without leaving again; the one call dates from the end itself.
    EXPECT_EQ(remote_->leave.calls, 1);
    if (embedded) EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
}

INSTANTIATE_TEST_SUITE_P(Pages, RemoteEndTest,
                         ::testing::Values(EndCase{"pushed", false}, EndCase{"embedded", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dialogs lie on the window: the one a page opened goes with the page.
TEST_F(RoomBannersTest, ThePageTakesItsDialogAlong) {
    QWidget window;
    window.resize(1200, 720);
    window.show();
    remote_->join.value = joinReply();
    page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                QStringLiteral("884422"), std::nullopt, false, &window);
    page_->resize(1200, 720);
    page_->show();
    settle();
    push(QStringLiteral("meeting.ended"));
    settle();
    ASSERT_NE(ModalOverlay::topmostOn(ModalOverlay::hostFor(&window)), nullptr);
    // Only the page is deleted while the window lives on, so the dialog cannot simply have gone
    // with its window.
    delete page_;
    settle();
    EXPECT_EQ(ModalOverlay::topmostOn(ModalOverlay::hostFor(&window)), nullptr);
    EXPECT_TRUE(window.findChildren<ConfirmDialog*>().isEmpty());
}

// Removal ends the room too, but without a dialog: the reason stands on the ended screen, marked
// as an error. Its back button then clears the active meeting, as the dialog's button does after a
// remote end.
TEST_F(RoomBannersTest, ARemovedMemberSeesTheEndedScreenWithTheReason) {
    {
        container_->read(activeMeetingProvider)
            .open(ActiveMeeting{.meetingId = kMeetingId, .title = QStringLiteral("Weekly"),
                                .code = QStringLiteral("884422"), .visible = true});
    }
    openPage(joinReply(), true);
    push(QStringLiteral("meeting.kicked"), {{"user_id", kMe}});
    settle();
    EXPECT_EQ(page_->screen(), room_page::RoomScreen::ended);
    EXPECT_TRUE(page_->window()->findChildren<ConfirmDialog*>().isEmpty());
    EXPECT_EQ(page_->endedView()->findChild<QLabel*>(QStringLiteral("meetingEndedText"))->text(),
              QStringLiteral("<kicked out>"));
    EXPECT_TRUE(page_->endedView()->findChild<QWidget*>(QStringLiteral("meetingEndedIcon"))
                    ->property("error")
                    .toBool());
    click(page_->endedView()->findChild<QPushButton*>(QStringLiteral("meetingEndedBack")));
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
}

}  // namespace
}  // namespace app::testing
