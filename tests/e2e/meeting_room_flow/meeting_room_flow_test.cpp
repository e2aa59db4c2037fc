/*
 * Drives meeting rooms through the full client, with a real test server and real media behind it,
 * and checks both what the window shows and which join and leave requests the server counted. A
 * room is reached in two ways: opening it through the active meeting embeds it in the shell, while
 * pushing a page puts it on the router's stack, and each way ends differently. Tests sign in at a
 * window size, open a room, wait until it is connected, and only then touch its controls. Client
 * work is asynchronous, so outcomes are polled with waitUntil, and fixed waits serve the checks
 * that nothing more happened.
 */
#include <QDir>
#include <QTest>

#include "engine/media/video_view.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/widgets/message_list_view.h"
#include "features/meeting/pages/meeting_end_page.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/widgets/room/meeting_control_bar.h"
#include "features/meeting/widgets/room/meeting_ctrl_button.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "features/screens/screens.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "tests/demo_member/demo_member.h"
#include "tests/e2e/meeting_media_flow_test.h"
#include "tests/server/demo_data.h"
#include "tests/server/meeting_store.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using room_page::CtrlButton;
using testing_support::waitUntil;

constexpr qint64 kBobsMeeting = 1002;    // in progress, no password, invited in the project group
constexpr qint64 kAlicesMeeting = 1001;  // in progress, hosted by Alice, with a password

// The meeting room page as Alice uses it, from chats and the shell.
class MeetingRoomFlowTest : public MeetingMediaFlowTest {
protected:
    // Join and leave requests of |meetingId| that the server received, from anybody.
    int joins(qint64 meetingId) const {
        return server_->requestCount("POST", QStringLiteral("/meetings/%1/join").arg(meetingId));
    }
    int leaves(qint64 meetingId) const {
        return server_->requestCount("POST", QStringLiteral("/meetings/%1/leave").arg(meetingId));
    }

    // Null while there is no shell or the shell holds no meeting, so the same call serves both to
    // wait for the room to appear and to wait for it to go.
    MeetingRoomPage* embeddedPage() {
        return shell() ? qobject_cast<MeetingRoomPage*>(shell()->meetingRoom()) : nullptr;
    }

    // Waits for |page|'s room to be joined with its media room up.
    bool connected(MeetingRoomPage* page) {
        // A null page fails at once instead of being polled. The state is read afresh on every
        // poll, and both parts must hold in the same reading: a connected status without a media
        // room object does not count.
        return page && waitUntil([&] {
                   const MeetingRoomState& s = page->room().state();
                   return s.status == RoomStatus::connected && s.room != nullptr;
               }, std::chrono::seconds(20));
    }

    // A failed ASSERT in this helper returns from the helper only. The test body carries on, so
    // callers follow a click with a check of its effect. The event pass afterwards lets the work
    // queued by the click start before that check.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Events are processed first so that pending layout and paint work is in the picture. The only
    // thing checked is that the file could be written; the image is not compared with another, so
    // a changed look does not fail the test.
    void snapshot(const QString& name) {
        QCoreApplication::processEvents();
        const QImage image = window_->grab().toImage();
        const QString dir = testing_support::buildPath(QUENLO_SCREENS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + "/" + name + ".png"));
    }

};

// Follows one stay in Bob's meeting from the chat invite to leaving, and checks that exactly one
// join and one leave reach the server although the window is resized in between.
TEST_F(MeetingRoomFlowTest, JoinFromAnInviteUseTheBarsResizeAndLeave) {
    signInAt(kWide);
    ASSERT_TRUE(waitUntil([&] { return listedNamed(QStringLiteral("项目组 Project Team")).has_value(); }));
    const ConversationModel group = *listedNamed(QStringLiteral("项目组 Project Team"));
    router().pushPage(screens::chatPage(container(), group));
    auto* chat = qobject_cast<ChatPage*>(router().currentPage());
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const ChatState& s = container().readState(chatProvider(group.id));
        return !s.isLoading && !s.messages.isEmpty();
    }));
    // The loop does not stop at the first match, so with several invites in the chat the last one
    // in the list is used. The id check below then makes sure that it leads to Bob's meeting.
    std::optional<MessageModel> invite;
    for (const MessageModel& m : container().readState(chatProvider(group.id)).messages)
        if (m.type == message_type::kMeetingInvite) invite = m;
    ASSERT_TRUE(invite.has_value());
    ASSERT_EQ(invite->inviteMeetingId(), kBobsMeeting);
    // The signal is emitted directly instead of clicking the bubble, so this covers what the page
    // does with a tapped invite, not the hit testing inside the message list.
    emit chat->messageList()->inviteTapped(invite->id);
    QCoreApplication::processEvents();
    router().pop();  // back to the shell, where the meeting is embedded

    // The embedded page may appear some turns of the event loop after the pop, so it is waited for
    // before its pointer is kept. That pointer is compared again after the resizes.
    ASSERT_TRUE(waitUntil([&] { return embeddedPage() != nullptr; }));
    MeetingRoomPage* page = embeddedPage();
    ASSERT_TRUE(connected(page));
    EXPECT_TRUE(page->isEmbedded());
    EXPECT_EQ(joins(kBobsMeeting), 1);
    snapshot("meeting_room_e2e_speaker_wide_1280x800");

    // Mute and unmute through the bar; the room follows and redraws the button.
    MeetingCtrlButton* mic = page->controlBar()->button(CtrlButton::mic);
    ASSERT_NE(mic, nullptr);
    // The room is entered with the microphone off, so the first click must turn it on and the
    // second one off again.
    EXPECT_EQ(mic->look(), room_page::CtrlLook::off);
    click(mic);
    ASSERT_TRUE(waitUntil([&] { return page->room().state().micEnabled; }));
    EXPECT_EQ(page->controlBar()->button(CtrlButton::mic)->look(), room_page::CtrlLook::plain);
    // The button is looked up again instead of reusing the earlier pointer, so the step does not
    // depend on the bar keeping the same widget across a redraw.
    click(page->controlBar()->button(CtrlButton::mic));
    ASSERT_TRUE(waitUntil([&] { return !page->room().state().micEnabled; }));

    // Another layout.
    page->setLayoutId(QStringLiteral("speaker"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->videoArea()->currentLayout(), RoomLayoutKind::Speaker);
    page->setLayoutId(QStringLiteral("sidebar"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->videoArea()->currentLayout(), RoomLayoutKind::Sidebar);

    // Narrow and wide again mid-meeting: the same page on screen all along, the same room, no
    // second join, no leave.
    MeetingRoomNotifier* room = &page->room();
    // The page and room pointers taken before the resize are the reference here: equal pointers
    // afterwards prove that neither was rebuilt, which a matching meeting id alone would not show.
    window_->resize(kNarrow);
    QCoreApplication::processEvents();
    EXPECT_EQ(embeddedPage(), page) << "the narrow shell keeps the meeting in sight";
    EXPECT_TRUE(page->isVisible());
    // Keeps the event loop running for a while in the narrow size, so that a leave or join set off
    // late by the resize would reach the server and show up in the counts below.
    QTest::qWait(300);
    window_->resize(kWide);
    QCoreApplication::processEvents();
    ASSERT_EQ(embeddedPage(), page);
    EXPECT_EQ(&page->room(), room) << "the same room";
    EXPECT_EQ(page->room().state().status, RoomStatus::connected);
    QTest::qWait(300);
    EXPECT_EQ(joins(kBobsMeeting), 1) << "no rejoin";
    EXPECT_EQ(leaves(kBobsMeeting), 0);

    // Leaving is followed in three places: the request at the server, the cleared active meeting,
    // and the page gone from the shell. Each has its own wait because they need not change in the
    // same turn of the event loop.
    click(page->controlBar()->button(CtrlButton::leave));
    ASSERT_TRUE(waitUntil([&] { return leaves(kBobsMeeting) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !container().readState(activeMeetingProvider); }));
    ASSERT_TRUE(waitUntil([&] { return embeddedPage() == nullptr; }));
    EXPECT_TRUE(shell()->content()->isVisible());
}

// The most frames any video view of |page| has drawn.
quint64 framesDrawn(MeetingRoomPage* page) {
    // Hidden views are skipped, so frames that arrive in a view the user can't see do not count.
    // With visible views at 12 and 7 and a hidden one at 40 the result is 12; with no visible view
    // it is 0.
    quint64 most = 0;
    for (auto* view : page->findChildren<engine::media::VideoView*>())
        if (view->isVisible()) most = std::max(most, view->framesReceived());
    return most;
}

TEST_F(MeetingRoomFlowTest, TheOtherMembersCameraIsDrawnInEveryLayout) {
    // Bob, a second real client, publishes a synthetic camera into his meeting.
    DemoMember bob({.server = QStringLiteral("http://") + server_->hostWithPort(),
                    .username = QStringLiteral("bob"),
                    .password = QString::fromLatin1(testserver::DemoData::kDemoPassword),
                    .meetingId = kBobsMeeting});
    // The coroutine reports through these two locals, and exactly one of them changes: the flag on
    // success, the text on an exception. They are captured by reference and must outlive the
    // coroutine.
    bool publishing = false;
    QString failure;
    // The lambda is kept in a named variable because its captures live in the lambda object. A
    // temporary would be gone when the coroutine resumes after co_await.
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await bob.run();
            publishing = true;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    };
    start();
    // Waits for either outcome, so a failed start ends the wait at once and the next line can
    // print its reason instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return publishing || !failure.isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(publishing) << failure.toStdString();
    // What Bob's client reports to the server when the camera goes on.
    server_->meetings().meeting(kBobsMeeting)->member(userId("bob"))->camEnabled = true;

    // Alice signs in only after Bob is publishing, so his camera is already running when she joins
    // and the frame counts depend on her side alone.
    signInAt(kWide);
    container().read(activeMeetingProvider)
        .open(ActiveMeeting{.meetingId = kBobsMeeting,
                            .title = QStringLiteral("产品评审会"),
                            .code = QStringLiteral("839201746"),
                            .visible = true});
    ASSERT_TRUE(waitUntil([&] { return embeddedPage() != nullptr; }));
    MeetingRoomPage* page = embeddedPage();
    ASSERT_TRUE(connected(page));
    for (const char* layout : {"grid_9", "grid_25", "grid_49", "speaker", "sidebar", "l_top",
                               "l_bottom", "surround"}) {
        page->setLayoutId(QString::fromLatin1(layout));
        // The count is taken after the layout switch, so frames drawn in the previous layout can't
        // satisfy the check. More than three further frames are needed: from 10, the count must
        // reach 14. That shows a running picture, not one leftover frame.
        const quint64 before = framesDrawn(page);
        EXPECT_TRUE(waitUntil([&] { return framesDrawn(page) > before + 3; },
                              std::chrono::seconds(15)))
            << layout << ": Bob's camera is drawn";
        snapshot(QStringLiteral("meeting_room_e2e_video_%1_1280x800").arg(QLatin1String(layout)));
    }
    window_->resize(kNarrow);
    QCoreApplication::processEvents();
    // The narrow layout shows the same page, which keeps drawing Bob's camera.
    ASSERT_EQ(embeddedPage(), page);
    // A new baseline is taken after each resize for the same reason as in the loop: only frames
    // drawn at the new size may count.
    const quint64 narrowBefore = framesDrawn(page);
    EXPECT_TRUE(waitUntil([&] { return framesDrawn(page) > narrowBefore + 3; },
                          std::chrono::seconds(15)));
    snapshot("meeting_room_e2e_video_narrow_760x640");
    window_->resize(kWide);
    QCoreApplication::processEvents();
    ASSERT_EQ(embeddedPage(), page);
    const quint64 before = framesDrawn(page);
    EXPECT_TRUE(waitUntil([&] { return framesDrawn(page) > before + 3; }, std::chrono::seconds(15)));
    EXPECT_EQ(joins(kBobsMeeting), 2) << "Bob's join and Alice's one, no rejoin";
    auto stop = [&]() -> QCoro::Task<void> { co_await bob.leave(); publishing = false; };
    stop();
    // Gives Bob's leave up to five seconds while the objects its coroutine refers to are still in
    // scope. The result is not checked, so a slow leave does not fail the test.
    waitUntil([&] { return !publishing; }, std::chrono::seconds(5));
}

TEST_F(MeetingRoomFlowTest, ANarrowWindowPushesTheRoomAndLeavingReturnsToTheFirstPage) {
    signInAt(kNarrow);
    // The page below the room is remembered by pointer, so the final check demands this very page
    // and not merely one of the same kind.
    QWidget* first = router().currentPage();
    router().pushPage(screens::meetingRoomPage(container(), kBobsMeeting, QStringLiteral("产品评审会"),
                                               QStringLiteral("839201746"), std::nullopt, false));
    // In this flow the room is the router's current page and not a child of the shell, so
    // embeddedPage() is not used.
    auto* page = qobject_cast<MeetingRoomPage*>(router().currentPage());
    ASSERT_TRUE(connected(page));
    snapshot("meeting_room_e2e_speaker_narrow_760x640");
    QTest::keyClick(page, Qt::Key_Escape);  // a back request leaves
    ASSERT_TRUE(waitUntil([&] { return router().currentPage() == first; }));
    EXPECT_EQ(leaves(kBobsMeeting), 1);
}

TEST_F(MeetingRoomFlowTest, TheHostEndsTheMeetingAndSeesTheEndPage) {
    signInAt(kWide);
    container().read(activeMeetingProvider)
        .open(ActiveMeeting{.meetingId = kAlicesMeeting,
                            .title = QStringLiteral("周例会"),
                            .code = QStringLiteral("123456789"),
                            .password = QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword),
                            .visible = true});
    ASSERT_TRUE(waitUntil([&] { return embeddedPage() != nullptr; }));
    MeetingRoomPage* page = embeddedPage();
    ASSERT_TRUE(connected(page));
    // The end button is used below, so the test first makes sure that the room knows Alice as its
    // host.
    ASSERT_TRUE(page->room().state().isHost());
    snapshot("meeting_room_e2e_host_wide_1280x800");

    click(page->controlBar()->button(CtrlButton::end));
    ConfirmDialog* dialog = nullptr;
    // The dialog opens some time after the click, so the lookup runs on each poll and stores its
    // result as it goes. When the wait succeeds, the pointer is set and can be used directly.
    ASSERT_TRUE(waitUntil([&] { return (dialog = window_->findChild<ConfirmDialog*>()) != nullptr; }));
    click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MeetingEndPage*>(router().currentPage()) != nullptr; }));
    auto* end = qobject_cast<MeetingEndPage*>(router().currentPage());
    EXPECT_EQ(end->summary().title, "周例会");
    // The bound is 25 * 60 - 5 = 1495 seconds. There is no upper limit, so time spent in the test
    // before the meeting ends can't break it.
    EXPECT_GE(end->summary().durationSeconds, 25 * 60 - 5);
    EXPECT_FALSE(container().readState(activeMeetingProvider).has_value());
    EXPECT_EQ(server_->meetings().meeting(kAlicesMeeting)->status, meeting_status::kEnded);
    snapshot("meeting_room_e2e_end_page_1280x800");
}

TEST_F(MeetingRoomFlowTest, EndingAPushedRoomPutsTheEndPageRightAboveTheFirstPage) {
    // The stack grows to first page, chat, room. Ending must turn it into first page, end page, so
    // that a single pop reaches the first page; if the chat were still there, that pop would land
    // on it.
    signInAt(kNarrow);
    QWidget* first = router().currentPage();
    ASSERT_TRUE(waitUntil([&] { return listedNamed(QStringLiteral("项目组 Project Team")).has_value(); }));
    const ConversationModel group = *listedNamed(QStringLiteral("项目组 Project Team"));
    router().pushPage(screens::chatPage(container(), group));  // a page between
    router().pushPage(screens::meetingRoomPage(
        container(), kAlicesMeeting, QStringLiteral("周例会"), QStringLiteral("123456789"),
        QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword), false));
    auto* page = qobject_cast<MeetingRoomPage*>(router().currentPage());
    ASSERT_TRUE(connected(page));
    click(page->controlBar()->button(CtrlButton::end));
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window_->findChild<ConfirmDialog*>()) != nullptr; }));
    click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MeetingEndPage*>(router().currentPage()) != nullptr; }));
    EXPECT_EQ(server_->meetings().meeting(kAlicesMeeting)->status, meeting_status::kEnded);
    router().pop();
    QCoreApplication::processEvents();
    EXPECT_EQ(router().currentPage(), first) << "the room and the chat between are gone";
}

}  // namespace
}  // namespace app::login_testing
