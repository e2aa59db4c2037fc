#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QTest>

#include "core/navigation/root_navigator.h"
#include "core/router/app_router.h"
#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/local_participant.h"
#include "engine/media/video_view.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "features/call/pages/call_page.h"
#include "features/call/widgets/call_controls.h"
#include "features/call/widgets/call_pip.h"
#include "features/call/widgets/call_round_button.h"
#include "features/meeting/widgets/room/meeting_bottom_sheet.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/call_controller/call_harness.h"

namespace app {
namespace {

using testing_support::CallHarness;
using testing_support::waitUntil;

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

// A picture that is plainly somebody's camera: a coloured backdrop with a head and a label.
QImage cameraPicture(QColor backdrop, const QString& who) {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 480);
    g.setColorAt(0, backdrop.lighter(140));
    g.setColorAt(1, backdrop.darker(150));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 170));
    p.drawEllipse(QPointF(320, 200), 80, 95);
    p.setBrush(QColor(60, 60, 80));
    p.drawRoundedRect(QRectF(180, 310, 280, 220), 90, 90);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(36);
    p.setFont(f);
    p.drawText(QRectF(0, 20, 640, 50), Qt::AlignCenter, who);
    return image;
}

engine::media::FakeLocalVideoTrack* cameraOf(engine::media::MediaRoom& room) {
    const auto publications = room.localParticipant()->localVideoTrackPublications();
    if (publications.isEmpty()) return nullptr;
    return dynamic_cast<engine::media::FakeLocalVideoTrack*>(
        publications.first()->localVideoTrack().get());
}

class CallPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), kScreens);
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        harness_ = std::make_unique<CallHarness>();
        controller_ = harness_->controller.get();
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            callControllerProvider.overrideWithValue(harness_->controller)});
    }

    void TearDown() override {
        page_.reset();
        peerRoom_.reset();
        container_.reset();
    }

    CallPage& page() {
        if (!page_) {
            page_ = std::make_unique<CallPage>(*container_);
            page_->resize(420, 720);
            page_->show();
            QCoreApplication::processEvents();
        }
        return *page_;
    }

    // The peer (u-42) joins the call's room with its camera on; this side answers a video call.
    void connectVideoCall() {
        CallHarness& h = *harness_;
        h.receiveCall(call_type::kVideo);
        controller_->accept();
        peerRoom_ = h.hub.createRoom();
        testing_support::await(
            peerRoom_->connect("ws://media", h.hub.issueToken("call", "u-42", "Bob")));
        testing_support::await(peerRoom_->localParticipant()->setCameraEnabled(true));
        h.event("call.accept.ack", {{"call_id", 9}, {"livekit_token", h.mediaToken()}});
        ASSERT_TRUE(waitUntil([&] { return controller_->state().phase == CallPhase::active; }));
        ASSERT_TRUE(
            waitUntil([&] { return bool(controller_->state().room->remoteParticipant("u-42")); }));
        pushFrames();
    }

    void pushFrames() {
        if (auto* peer = cameraOf(*peerRoom_))
            peer->pushFrame(
                engine::media::VideoFrame(cameraPicture(QColor(40, 90, 160), "Bob"), 1));
        if (auto* mine = cameraOf(*controller_->state().room))
            mine->pushFrame(engine::media::VideoFrame(cameraPicture(QColor(150, 80, 40), "Me"), 1));
        QCoreApplication::processEvents();
    }

    void save(const char* name) { testing_support::saveScreen(page(), kScreens, name); }

    QList<CallRoundButton*> buttons() { return shownButtons(&page()); }

    // The buttons |page| shows, from left to right.
    static QList<CallRoundButton*> shownButtons(QWidget* page) {
        QList<CallRoundButton*> shown;
        for (CallRoundButton* b : page->findChildren<CallRoundButton*>())
            if (b->isVisibleTo(page)) shown.append(b);
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        return shown;
    }

    // An invitation rings: its page comes up over |window|.
    CallPage* ringOver(QWidget& window) {
        harness_->receiveCall();
        auto* call = new CallPage(*container_, &window);
        call->resize(window.size());
        call->show();
        QCoreApplication::processEvents();
        return call;
    }

    std::unique_ptr<CallHarness> harness_;
    CallController* controller_ = nullptr;
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<CallPage> page_;
    std::shared_ptr<engine::media::MediaRoom> peerRoom_;
};

TEST_F(CallPageTest, EachPhaseShowsItsTextAndButtons) {
    CallHarness& h = *harness_;
    h.placeCall(call_type::kAudio);
    page();
    EXPECT_EQ(page().statusText(), tr("call.waitingAccept"));
    ASSERT_EQ(buttons().size(), 1);
    EXPECT_EQ(buttons()[0]->glyph(), CallGlyph::hangUp);
    EXPECT_FALSE(page().remoteView()->isVisible());
    save("call_audio_calling");

    h.c().cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(page().statusText(), tr("call.cancelled"));
    EXPECT_TRUE(buttons().isEmpty());
    save("call_audio_ended");

    h.clock->advance(std::chrono::milliseconds(1600));
    h.receiveCall(call_type::kVideo);
    QCoreApplication::processEvents();
    EXPECT_EQ(page().statusText(), tr("call.inviteYou"));
    ASSERT_EQ(buttons().size(), 2);
    EXPECT_EQ(buttons()[1]->glyph(), CallGlyph::camera);
    EXPECT_FALSE(page().pip()->isVisible());  // not before the call is active
    save("call_video_ringing");

    controller_->accept();
    QCoreApplication::processEvents();
    EXPECT_EQ(page().statusText(), tr("call.connecting"));
    ASSERT_EQ(buttons().size(), 3);
    EXPECT_EQ(buttons()[0]->glyph(), CallGlyph::mic);
    save("call_video_connecting");

    // A back action hangs up the live call; the end shows no buttons.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&page(), &escape);
    EXPECT_EQ(controller_->state().phase, CallPhase::ended);
    EXPECT_EQ(h.sent.last(), QStringLiteral("call.hangup:9"));
}

TEST_F(CallPageTest, AnActiveAudioCallCountsAndShowsNoVideo) {
    CallHarness& h = *harness_;
    h.activeCall();
    h.clock->advance(std::chrono::milliseconds(65'000));
    page();
    EXPECT_EQ(page().statusText(), QStringLiteral("01:05"));
    EXPECT_FALSE(page().remoteView()->isVisible());
    EXPECT_FALSE(page().pip()->isVisible());
    ASSERT_EQ(buttons().size(), 2);  // the camera's place stays empty
    save("call_audio_active");
}

TEST_F(CallPageTest, VideoWithTheSwappedAndDraggedPictureInPicture) {
    connectVideoCall();
    page();
    pushFrames();
    ASSERT_TRUE(waitUntil([&] { return page().remoteView()->framesReceived() > 0; }));
    EXPECT_TRUE(page().pip()->isVisible());
    EXPECT_EQ(page().pip()->pos(), QPoint(420 - 96 - 16, 60));
    const auto peerTrack = page().remoteView()->track();
    const auto myTrack = page().pip()->track();
    ASSERT_TRUE(peerTrack && myTrack);
    save("call_video_active");

    // A tap swaps the pictures.
    QTest::mouseClick(page().pip(), Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_TRUE(page().isSwapped());
    EXPECT_EQ(page().remoteView()->track(), myTrack);
    EXPECT_EQ(page().pip()->track(), peerTrack);
    pushFrames();
    save("call_video_swapped");

    // A drag far past the edge stays inside the page, also after the window shrinks.
    QTest::mousePress(page().pip(), Qt::LeftButton, {}, QPoint(40, 60));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 60),
                     page().pip()->mapToGlobal(QPointF(-900, 2000)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(page().pip(), &move);
    QTest::mouseRelease(page().pip(), Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_TRUE(page().isSwapped());  // a drag is no tap
    EXPECT_EQ(page().pip()->pos(), QPoint(0, 720 - 136));
    page().resize(300, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(page().pip()->pos(), QPoint(0, 500 - 136));
    page().resize(420, 720);
    pushFrames();
    save("call_video_dragged");

    // Swapped, switching the camera off keeps the small picture of the peer; unswapped, it goes.
    testing_support::await(controller_->toggleCam());
    QCoreApplication::processEvents();
    EXPECT_TRUE(page().pip()->isVisible());
    QTest::mouseClick(page().pip(), Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_FALSE(page().isSwapped());
    EXPECT_FALSE(page().pip()->isVisible());
    ASSERT_EQ(buttons().size(), 3);
    EXPECT_EQ(buttons()[2]->glyph(), CallGlyph::cameraOff);
    EXPECT_EQ(page().remoteView()->track(), peerTrack);
    pushFrames();
    save("call_video_camera_off");

    // The camera cannot be opened again: the page says so and the button stays off.
    harness_->hub.setCaptureFailure(QString(), QStringLiteral("device busy"));
    testing_support::await(controller_->toggleCam());
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller_->state().camEnabled);
    EXPECT_EQ(buttons()[2]->glyph(), CallGlyph::cameraOff);
    bool told = false;
    for (QLabel* l : page().findChildren<QLabel*>())
        told = told || (l->isVisibleTo(&page()) && l->text() == tr("call.camOnFailed"));
    EXPECT_TRUE(told);
    pushFrames();
    save("call_video_camera_failed");
}

// A dialog (a profile card, a confirmation) is open on the window when the call comes in: the
// call page's buttons and keys work at once, and the dialog comes back after the call.
struct DialogAnswer {
    const char* name;
    enum How { accept, reject, escape } how;
    CallPhase after;
};

void PrintTo(const DialogAnswer& answer, std::ostream* os) { *os << answer.name; }

class CallOverDialogTest : public CallPageTest, public ::testing::WithParamInterface<DialogAnswer> {};

TEST_P(CallOverDialogTest, AnInvitationOverAnOpenDialogIsAnsweredAtOnce) {
    QWidget window;
    window.resize(420, 720);
    window.show();
    auto* card = new QLabel(QStringLiteral("Confirm?"));
    auto* dialog = new ModalOverlay(&window, card, 320, false);
    dialog->open();
    QCoreApplication::processEvents();
    QPointer<ModalOverlay> open(dialog);

    CallPage* call = ringOver(window);
    EXPECT_FALSE(dialog->isVisible()) << "the dialog steps aside";

    // Reject on the left, Accept on the right.
    const QList<CallRoundButton*> answer = shownButtons(call);
    ASSERT_EQ(answer.size(), 2);
    switch (GetParam().how) {
        case DialogAnswer::accept:
            QTest::mouseClick(answer.last(), Qt::LeftButton, {}, answer.last()->rect().center());
            break;
        case DialogAnswer::reject:
            QTest::mouseClick(answer.first(), Qt::LeftButton, {}, answer.first()->rect().center());
            break;
        case DialogAnswer::escape:
            // A back action rejects; an open dialog would take the key for itself.
            QTest::keyClick(call, Qt::Key_Escape);
            break;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(controller_->state().phase, GetParam().after);

    delete call;
    QCoreApplication::processEvents();
    ASSERT_TRUE(open) << "the dialog was not closed for the call";
    EXPECT_TRUE(dialog->isVisible()) << "and comes back afterwards";
    EXPECT_FALSE(dialog->isFinished());
    dialog->finish(ModalOverlay::kDismissed);
}

INSTANTIATE_TEST_SUITE_P(Answers, CallOverDialogTest,
                         ::testing::Values(DialogAnswer{"Accept", DialogAnswer::accept, CallPhase::connecting},
                                           DialogAnswer{"Reject", DialogAnswer::reject, CallPhase::ended},
                                           DialogAnswer{"Escape", DialogAnswer::escape, CallPhase::ended}),
                         [](const ::testing::TestParamInfo<DialogAnswer>& info) { return std::string(info.param.name); });

// Whatever lies on the window steps aside for the call, however it came: a dialog opened by a page
// below once the call page is up (a remote end's confirmation, the update dialog), and the host's
// sign-in results sheet. It comes back after the call, unless the session ended meanwhile: what
// the last user left open is never raised over the next one's screen.
struct AsideCase {
    const char* name;
    bool sheet;
    bool openedAfter;
    bool sessionEnds;
};

void PrintTo(const AsideCase& c, std::ostream* os) {
    *os << c.name;
}

class CallAsideTest : public CallPageTest, public ::testing::WithParamInterface<AsideCase> {};

TEST_P(CallAsideTest, WhatLiesOnTheWindowStepsAsideForTheCall) {
    const AsideCase& c = GetParam();
    QWidget window;
    window.resize(420, 720);
    window.show();
    QPointer<QWidget> aside;
    const auto openAside = [&] {
        if (c.sheet) {
            aside = new MeetingBottomSheet(&window, new QLabel(QStringLiteral("Signed in: 3")));
        } else {
            auto* dialog =
                new ModalOverlay(&window, new QLabel(QStringLiteral("Ended")), 320, false);
            dialog->open();
            aside = dialog;
        }
        QCoreApplication::processEvents();
    };
    if (!c.openedAfter) openAside();

    CallPage* call = ringOver(window);
    if (c.openedAfter) openAside();
    ASSERT_TRUE(aside);
    EXPECT_FALSE(aside->isVisible()) << "it steps aside";

    if (c.sessionEnds) {
        controller_->endForSession();
    } else {
        // Reject, on the left: a dialog over the page would hold the click back.
        const QList<CallRoundButton*> answer = shownButtons(call);
        ASSERT_EQ(answer.size(), 2);
        QTest::mouseClick(answer.first(), Qt::LeftButton, {}, answer.first()->rect().center());
        EXPECT_EQ(controller_->state().phase, CallPhase::ended);
    }
    QCoreApplication::processEvents();
    delete call;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (c.sessionEnds) {
        EXPECT_TRUE(!aside || !aside->isVisible()) << "the ended session's dialog stays away";
        if (auto* dialog = qobject_cast<ModalOverlay*>(aside.data()))
            EXPECT_TRUE(dialog->isFinished()) << "and is dismissed";
        EXPECT_FALSE(c.sheet && aside) << "the sheet goes";
    } else {
        ASSERT_TRUE(aside) << "it was not closed for the call";
        EXPECT_TRUE(aside->isVisible()) << "and comes back afterwards";
    }
    if (auto* dialog = qobject_cast<ModalOverlay*>(aside.data()))
        dialog->finish(ModalOverlay::kDismissed);
    delete aside.data();
}

INSTANTIATE_TEST_SUITE_P(Aside, CallAsideTest,
                         ::testing::Values(AsideCase{"DialogOpenedAfter", false, true, false},
                                           AsideCase{"SheetOpenedBefore", true, false, false},
                                           AsideCase{"SheetOpenedAfter", true, true, false},
                                           AsideCase{"DialogOfAnEndedSession", false, false, true},
                                           AsideCase{"SheetOfAnEndedSession", true, true, true}),
                         [](const ::testing::TestParamInfo<AsideCase>& info) {
                             return std::string(info.param.name);
                         });

// A call that ends while a chat covers its page (opened from a message notification) leaves the
// chat on screen; the call page goes once it is shown again.
TEST_F(CallPageTest, ACallEndingUnderAChatLeavesTheChatAndGoesWhenShownAgain) {
    QWidget window;
    auto router = std::make_shared<engine::Router>(engine::RouterConfig{
        .routes = {engine::RouteEntry(engine::Route{
            .path = "/", .builder = [](const engine::RouteState&) { return new QWidget; }})},
        .navigatorKey = &rootNavigatorKey});
    container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
        callControllerProvider.overrideWithValue(harness_->controller),
        routerProvider.overrideWithValue(router)});
    window.setLayout(new QVBoxLayout);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.layout()->addWidget(router->widget());
    window.resize(420, 720);
    window.show();
    QCoreApplication::processEvents();
    QWidget* home = router->currentPage();

    harness_->activeCall();
    QPointer<CallPage> call(new CallPage(*container_));
    router->pushPage(call);
    auto* chat = new QWidget;
    QPointer<QWidget> chatAlive(chat);
    router->pushPage(chat);
    ASSERT_TRUE(waitUntil([&] { return router->currentPage() == chat; }));

    // The peer hangs up; the end text runs out.
    harness_->event("call.ended", {{"call_id", 7}});
    harness_->clock->advance(std::chrono::milliseconds(1600));
    ASSERT_EQ(controller_->state().phase, CallPhase::idle);
    QTest::qWait(50);
    EXPECT_TRUE(chatAlive) << "the chat above the call was closed";
    EXPECT_EQ(router->currentPage(), chat);
    ASSERT_TRUE(call);

    router->pop();
    EXPECT_TRUE(waitUntil([&] { return router->currentPage() == home; }))
        << "the ended call's page stayed once shown again";

    container_.reset();
    router.reset();
}

// The controller is the session's: a page still fading out when the session's scope disposes it
// lets it go. Its buttons, its end and the next session's calls reach nothing of the old one.
TEST_F(CallPageTest, APageOutlivingItsSessionLetsTheDisposedControllerGo) {
    harness_->receiveCall();
    std::shared_ptr<CallController> first = std::move(harness_->controller);
    CallController* ended = first.get();
    const std::weak_ptr<const void> endedLife = ended->lifetime();
    CallHarness next;
    // The container alone holds the session's controller, as in the application.
    container_ = std::make_unique<engine::ProviderContainer>(
        std::vector<engine::Override>{callControllerProvider.overrideWith(
            [&first, &next](engine::Ref&) { return first ? std::exchange(first, nullptr) : next.controller; })});
    EXPECT_EQ(page().statusText(), tr("call.inviteYou"));

    // The session ends: its call first, then its scope.
    ended->endForSession();
    container_->endSession();
    ASSERT_TRUE(endedLife.expired());
    auto* controls = page().findChild<CallControls*>();
    ASSERT_TRUE(controls);
    emit controls->rejectRequested();
    emit controls->hangupRequested();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&page(), &escape);

    // The next user is called: that call is not drawn on the last session's page.
    container_->read(callControllerProvider);
    next.receiveCall(call_type::kVideo);
    QCoreApplication::processEvents();
    EXPECT_EQ(next.s().phase, CallPhase::ringing);
    EXPECT_NE(page().statusText(), tr("call.inviteYou"));
    EXPECT_TRUE(next.sent.isEmpty()) << "the old page answered the next session's call";

    page_.reset();
    QCoreApplication::processEvents();
    container_.reset();  // before |next|, whose records the controller still writes to
}

}  // namespace
}  // namespace app
