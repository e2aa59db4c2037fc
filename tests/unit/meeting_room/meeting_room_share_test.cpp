#include <gtest/gtest.h>

#include <functional>

#include "core/network/api_exception.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_room.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using engine::media::DesktopSource;
using engine::media::DesktopSourceKind;
using engine::media::TrackSource;
using testing_support::await;

class MeetingRoomShareTest : public MeetingRoomFixture {
protected:
    // Looks up the track through the local participant, so it needs a connected room: state().room
    // is dereferenced unchecked. It returns null when nothing is published as a screen share. The
    // cast is static and relies on such a publication carrying a local video track.
    std::shared_ptr<engine::media::LocalVideoTrack> ownShareTrack() {
        const auto share =
            state().room->localParticipant()->publicationBySource(TrackSource::ScreenShare);
        if (!share) return nullptr;
        return std::static_pointer_cast<engine::media::LocalVideoTrack>(share->track());
    }
};

// ---- Screen share -------------------------------------------------------------------------------

const DesktopSource kWindow{"window:3", "Editor", DesktopSourceKind::Window};
const DesktopSource kScreenA{"screen:1", "Left", DesktopSourceKind::Screen};
const DesktopSource kScreenB{"screen:2", "Right", DesktopSourceKind::Screen};

// In the rows below exactly one of sharedSource and toast is set, so a start either shares
// something or explains itself.
struct StartCase {
    const char* name;
    QList<DesktopSource> sources;
    const char* busySource;  // capture of this source fails with "busy"
    const char* sharedSource;  // null: nothing shared
    const char* toast;         // null: none
};

// The first row puts a window ahead of two screens. Expecting "screen:1" therefore rules out both
// taking the first source of any kind and taking the last screen.
const StartCase kStartCases[] = {
    {"the first screen, never a window", {kWindow, kScreenA, kScreenB}, nullptr, "screen:1",
     nullptr},
    {"only windows", {kWindow}, nullptr, nullptr, "<share start failed: <no screen>>"},
    {"nothing to capture", {}, nullptr, nullptr, "<share start failed: <no screen>>"},
    {"the screen cannot be captured", {kScreenA}, "screen:1", nullptr,
     "<share start failed: busy>"},
};

class MeetingRoomShareStartTable : public MeetingRoomShareTest,
                                   public ::testing::WithParamInterface<StartCase> {};

TEST_P(MeetingRoomShareStartTable, SharesTheFirstScreenOrSaysWhy) {
    const StartCase& c = GetParam();
    hub_->setDesktopSources(c.sources);
    if (c.busySource) hub_->setCaptureFailure(QString::fromUtf8(c.busySource), QStringLiteral("busy"));
    MeetingRoomNotifier& r = joined();
    // Joining may have sent messages of its own. Dropping them makes the emptiness check below
    // speak only for the toggle.
    socket_->sent.clear();
    await(r.toggleScreenShare());
    settle(3);
    // Both sides are flattened to a plain string so that no toast and a null expectation compare
    // equal.
    EXPECT_EQ(state().error ? state().error->toStdString() : std::string(),
              c.toast ? std::string(c.toast) : std::string());
    EXPECT_EQ(state().isScreenSharing, c.sharedSource != nullptr);
    EXPECT_TRUE(socket_->sent.isEmpty()) << "the media room tells the others";
    const auto track = ownShareTrack();
    if (!c.sharedSource) {
        EXPECT_FALSE(track);
        return;
    }
    // An assertion rather than an expectation, because the lines below dereference the track.
    ASSERT_TRUE(track);
    EXPECT_EQ(track->deviceId(), QString::fromUtf8(c.sharedSource));
    EXPECT_EQ(track->captureFormat().width, 1280);
    EXPECT_EQ(track->captureFormat().height, 720);
    EXPECT_EQ(track->captureFormat().frameRate, 5);
}

// Tests are named by row index because the row names contain spaces and commas, which GoogleTest
// does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Sources, MeetingRoomShareStartTable, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(MeetingRoomShareTest, WithoutAMediaRoomNothingIsShared) {
    // Must come before joined(), since the connection is attempted while joining. The room then
    // stays null although the meeting itself is joined.
    hub_->setConnectFailure(QStringLiteral("ws://media.test:7880"), QStringLiteral("refused"));
    MeetingRoomNotifier& r = joined();
    ASSERT_FALSE(state().room);
    await(r.toggleScreenShare());
    EXPECT_EQ(state().error, QStringLiteral("<no media share>"));
    EXPECT_FALSE(state().isScreenSharing);
}

TEST_F(MeetingRoomShareTest, ASecondPressStopsTheShareAndTheOthersSeeItGo) {
    MeetingRoomNotifier& r = joined();
    // A second participant, "u-2", joins the same media room, so the share is also checked from
    // the outside and not only in the notifier's own state.
    auto peer = hub_->createRoom();
    await(peer->connect(QStringLiteral("ws://media.test:7880"),
                        hub_->issueToken(QLatin1String(kMediaRoom), QStringLiteral("u-2"))));
    await(r.toggleScreenShare());
    settle(3);
    ASSERT_TRUE(state().isScreenSharing);
    // Held across the second toggle: once the publication is gone, ownShareTrack() returns null
    // and the stopped track could no longer be reached.
    const auto track = ownShareTrack();
    ASSERT_TRUE(track);
    const auto me = peer->remoteParticipants().first();
    EXPECT_TRUE(me->publicationBySource(TrackSource::ScreenShare));

    await(r.toggleScreenShare());
    settle(3);
    EXPECT_FALSE(state().isScreenSharing);
    EXPECT_FALSE(state().error);
    EXPECT_FALSE(ownShareTrack());
    EXPECT_TRUE(track->isStopped());
    EXPECT_FALSE(me->publicationBySource(TrackSource::ScreenShare));
}

// With every receiver of localTrackPublished disconnected, the toggle alone leaves isScreenSharing
// false. Only the timed second look can find the published track, and the two clock steps pin it
// down: still false at 499 ms, true at 499 + 1 = 500 ms.
TEST_F(MeetingRoomShareTest, TheShareIsLookedAtAgainHalfASecondLaterWhenTheRoomSaysNothing) {
    MeetingRoomNotifier& r = joined();
    // A media room that announces nothing of its own publications.
    QObject::disconnect(state().room.get(), &engine::media::MediaRoom::localTrackPublished,
                        nullptr, nullptr);
    await(r.toggleScreenShare());
    settle(3);
    EXPECT_FALSE(state().isScreenSharing);
    clock_->advance(499ms);
    settle(2);
    EXPECT_FALSE(state().isScreenSharing);
    clock_->advance(1ms);
    settle(2);
    EXPECT_TRUE(state().isScreenSharing);
}

// The clock is not advanced between the toggle and close(), so a recheck armed by the toggle would
// still be pending here. Counting timers with that delay shows that none outlives the room.
TEST_F(MeetingRoomShareTest, AClosedRoomIsNotLookedAtAgain) {
    MeetingRoomNotifier& r = joined();
    await(r.toggleScreenShare());
    close();
    settle();
    ASSERT_FALSE(roomExists());
    EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kShareRecheckDelay), 0);
}

// ---- Sign-in -------------------------------------------------------------------------------------

struct SigninCase {
    const char* name;
    std::exception_ptr failure;
    bool signedIn;
    const char* toastPrefix;  // null: none
};

// Code 50013 counts as success: the user ends up signed in without a toast. For 40001 the server's
// message is shown if there is one, otherwise a generic text, and a transport failure gets the
// network text.
const SigninCase kSigninCases[] = {
    {"accepted", nullptr, true, nullptr},
    {"already signed in", std::make_exception_ptr(ApiException(50013, QStringLiteral("already"))), true, nullptr},
    {"refused with a message", std::make_exception_ptr(ApiException(40001, QStringLiteral("closed"))), false,
     "closed"},
    {"refused without a message", std::make_exception_ptr(ApiException(40001, QString())), false,
     "<signin failed>"},
    {"unreachable", transportFailure(QStringLiteral("down")), false, "<network error>"},
};

class MeetingRoomSigninTable : public MeetingRoomFixture,
                               public ::testing::WithParamInterface<SigninCase> {};

TEST_P(MeetingRoomSigninTable, AnswersThePrompt) {
    const SigninCase& c = GetParam();
    MeetingRoomNotifier& r = joined();
    push(QStringLiteral("meeting.signin_request"));
    settle(2);
    // The prompt has to be up before submitting, or its disappearance below would prove nothing.
    ASSERT_TRUE(state().showSigninPrompt);
    remote_->signinReply.failure = c.failure;
    await(r.submitSignin());
    // One call even when it fails, so a refused or unreachable sign-in is not repeated by itself.
    EXPECT_EQ(remote_->signinReply.calls, 1);
    EXPECT_EQ(state().signedIn, c.signedIn);
    // The prompt closes only on success. After a refusal or a network failure it stays up and the
    // user can try again.
    EXPECT_EQ(state().showSigninPrompt, !c.signedIn);
    if (!c.toastPrefix) {
        EXPECT_FALSE(state().error);
        return;
    }
    ASSERT_TRUE(state().error);
    // Only the start is compared, which leaves room for details after the text, such as the cause
    // of a network error.
    EXPECT_TRUE(state().error->startsWith(QString::fromUtf8(c.toastPrefix)))
        << state().error->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Replies, MeetingRoomSigninTable, ::testing::ValuesIn(kSigninCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace app::testing
