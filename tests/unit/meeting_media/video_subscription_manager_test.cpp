/*
 * Runs a subscription manager against a fake media hub and checks which remote videos the viewer
 * stays subscribed to, and at what quality. Tiles retain and release a camera by its member's
 * identity; the manager counts them, and a pass over the room brings the subscriptions in line
 * with the counts. The screen share needs no count and yields only to the HLS view, while the
 * shared capture device stays on even then. The fixture starts with all videos subscribed and no
 * tile counted, so a first pass has something to drop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "tests/support/await.h"

namespace app {
namespace {

using engine::media::FakeMediaHub;
using engine::media::MediaRoom;
using engine::media::RemoteTrackPublication;
using engine::media::VideoQuality;
using testing_support::await;

constexpr auto kUrl = "ws://media.test:7880";
// Has to begin with "monitor_", the prefix by which pub() leaves this track out.
constexpr auto kMonitorName = "monitor_source_ch_4_cap-1";

// Members of one fake room: "u-1" watches; "u-2" and "u-3" publish a camera; "u-2" also a screen
// share and a shared capture device.
class VideoSubscriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        viewer_ = join("meeting-1", "u-1");
        bob_ = join("meeting-1", "u-2");
        carol_ = join("meeting-1", "u-3");
        publishCamera(*bob_);
        publishCamera(*carol_);
        await(bob_->localParticipant()->setScreenShareEnabled(true));
        engine::media::VideoPublishOptions monitor;
        // The capture device is made as a camera track like any other, so its name is what sets it
        // apart from the real camera of "u-2".
        monitor.name = kMonitorName;
        auto track = await(hub_.createCameraTrack({}));
        await(bob_->localParticipant()->publishVideoTrack(track, monitor));
        // Auto-subscription delivered everything; the manager decides from here on.
    }

    // Waits for the connection, so the returned room can publish at once. The meeting is chosen by
    // the token and not by the URL: rooms with the same name on hub_ see each other.
    std::shared_ptr<MediaRoom> join(const QString& room, const QString& identity) {
        auto r = hub_.createRoom();
        await(r->connect(kUrl, hub_.issueToken(room, identity)));
        return r;
    }
    static void publishCamera(MediaRoom& room) {
        await(room.localParticipant()->setCameraEnabled(true));
    }

    // Gives null when the member is not in the room or publishes nothing of that source. The name
    // check matters for "u-2", who has two camera tracks: without it, camera("u-2") could return
    // the capture device, which the manager treats differently.
    std::shared_ptr<RemoteTrackPublication> pub(MediaRoom& room, const QString& identity,
                                                engine::media::TrackSource source) const {
        auto p = room.remoteParticipant(identity);
        if (!p) return nullptr;
        for (const auto& pub : p->remoteVideoTrackPublications()) {
            if (pub->source() == source && !pub->name().startsWith("monitor_")) return pub;
        }
        return nullptr;
    }
    // The default is null, meaning the viewer's room, because a default argument cannot name a
    // member such as viewer_.
    std::shared_ptr<RemoteTrackPublication> camera(const QString& identity,
                                                   MediaRoom* room = nullptr) const {
        return pub(room ? *room : *viewer_, identity, engine::media::TrackSource::Camera);
    }
    std::shared_ptr<RemoteTrackPublication> screen() const {
        return pub(*viewer_, "u-2", engine::media::TrackSource::ScreenShare);
    }
    std::shared_ptr<RemoteTrackPublication> monitor() const {
        for (const auto& p : viewer_->remoteParticipant("u-2")->remoteVideoTrackPublications()) {
            if (p->name() == kMonitorName) return p;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: the manager goes first, then the fixture's hold on
    // the rooms, and the hub that made them last. Keep this order when adding members.
    FakeMediaHub hub_;
    std::shared_ptr<MediaRoom> viewer_, bob_, carol_;
    VideoSubscriptionManager manager_;
};

TEST_F(VideoSubscriptionTest,
       APassUnsubscribesTheCamerasNoTileShowsAndKeepsScreenAndCaptureDevices) {
    // Shows that the camera was on before the pass, so the checks below prove that the pass turned
    // it off.
    ASSERT_TRUE(camera("u-2")->isSubscribed());
    manager_.applyDesiredState(viewer_.get());
    EXPECT_FALSE(camera("u-2")->isSubscribed());
    EXPECT_FALSE(camera("u-3")->isSubscribed());
    EXPECT_TRUE(screen()->isSubscribed());
    EXPECT_TRUE(monitor()->isSubscribed());
}

// One tile action and the state that must hold right after it, so a wrong state halfway through a
// case is seen too.
struct CountStep {
    const char* action;  // "retain", "release", "reset"
    // For "reset" this only picks the camera to look at, since reset() itself takes no member.
    const char* identity;
    int countAfter;
    bool subscribedAfter;
};

struct CountCase {
    const char* name;
    std::vector<CountStep> steps;
};

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would bring in a second copy of that base.
class RefCounts : public VideoSubscriptionTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(RefCounts, FollowTheTilesAndSubscribeExactlyWhileAnyTileShowsTheCamera) {
    for (const auto& step : GetParam().steps) {
        const QString who = QString::fromLatin1(step.identity);
        const std::string action = step.action;
        if (action == "retain")
            manager_.retain(viewer_.get(), who);
        else if (action == "release")
            manager_.release(viewer_.get(), who);
        else
            manager_.reset();
        // The checks below are shared by all steps, so the trace is what tells which step failed.
        SCOPED_TRACE(action + " " + step.identity);
        EXPECT_EQ(manager_.refCount(who), step.countAfter);
        EXPECT_EQ(camera(who)->isSubscribed(), step.subscribedAfter);
    }
}

// A release at 0 leaves the count at 0 but still runs a pass, which drops the camera. reset() is
// given no room, so it clears the count and leaves the camera subscribed until the next pass: in
// releaseAfterResetGoesNoLower the release does that. The retain after it must give 1; had the
// count sunk to -1, it would give 0 and the camera would stay off.
INSTANTIATE_TEST_SUITE_P(
    Steps, RefCounts,
    ::testing::Values(CountCase{"twoTilesThenBothGo",
                                {{"retain", "u-2", 1, true},
                                 {"retain", "u-2", 2, true},
                                 {"release", "u-2", 1, true},
                                 {"release", "u-2", 0, false}}},
                      CountCase{"releaseWithoutRetainStillPasses",
                                {{"release", "u-2", 0, false}, {"release", "u-2", 0, false}}},
                      CountCase{"releaseAfterResetGoesNoLower",
                                {{"retain", "u-3", 1, true},
                                 {"reset", "u-3", 0, true},
                                 {"release", "u-3", 0, false},
                                 {"retain", "u-3", 1, true}}},
                      CountCase{"othersAreNotTouched",
                                {{"retain", "u-3", 1, true}, {"release", "u-2", 0, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoSubscriptionTest,
       TheHlsViewDropsEveryRemoteVideoButCaptureDevicesAndBringsThemBackInOnePass) {
    manager_.retain(viewer_.get(), "u-2");
    // Changing the flag runs the pass by itself, and the count of "u-2" is kept while its camera
    // is off.
    manager_.setHlsViewActive(true, viewer_.get());
    EXPECT_FALSE(camera("u-2")->isSubscribed());
    EXPECT_FALSE(screen()->isSubscribed());
    EXPECT_TRUE(monitor()->isSubscribed());
    // A retain during the HLS view is counted but subscribes nothing; the count takes effect once
    // the view ends.
    manager_.retain(viewer_.get(), "u-3");
    EXPECT_FALSE(camera("u-3")->isSubscribed())
        << "a retained camera stays off while the HLS view runs";

    // One call restores both cameras from their counts, and the screen share, which has none.
    manager_.setHlsViewActive(false, viewer_.get());
    EXPECT_TRUE(camera("u-2")->isSubscribed());
    EXPECT_TRUE(camera("u-3")->isSubscribed());
    EXPECT_TRUE(screen()->isSubscribed());
}

// The flag starts out false, so the call below changes nothing and has to return before running a
// pass.
TEST_F(VideoSubscriptionTest, SettingTheStoredHlsFlagAgainIssuesNothing) {
    // The cameras are subscribed and no tile retains them: any pass would drop them.
    manager_.setHlsViewActive(false, viewer_.get());
    EXPECT_TRUE(camera("u-2")->isSubscribed());
}

TEST_F(VideoSubscriptionTest, WithoutARoomOrWithADisposedOneNothingHappens) {
    // Counting works without a room, so a tile can retain first; only the pass needs a room to act
    // on.
    manager_.retain(nullptr, "u-2");
    EXPECT_EQ(manager_.refCount("u-2"), 1);
    manager_.release(nullptr, "u-2");
    // Fetched before dispose() so that the publication can still be asked about afterwards,
    // whatever the room then lists.
    const auto cam = camera("u-2");
    viewer_->dispose();
    manager_.applyDesiredState(viewer_.get());
    // Checks what was asked for and not what is delivered, as disposal itself may end the
    // delivery. The count is 0 here, so a pass over a live room would have withdrawn the request.
    EXPECT_TRUE(cam->isDesired()) << "a disposed room is not asked for anything";
}

// Both meetings have a "u-1" and a "u-2", so counts shared between managers by identity alone
// would mix here.
TEST_F(VideoSubscriptionTest, TwoRoomsKeepTheirOwnCounts) {
    // A second meeting on the same hub, with a manager of its own.
    auto otherViewer = join("meeting-2", "u-1");
    auto otherBob = join("meeting-2", "u-2");
    publishCamera(*otherBob);
    VideoSubscriptionManager otherManager;

    manager_.retain(viewer_.get(), "u-2");
    // No tile shows "u-2" in the second meeting, so its camera is dropped there while the first
    // meeting's one stays.
    otherManager.applyDesiredState(otherViewer.get());
    EXPECT_EQ(otherManager.refCount("u-2"), 0);
    EXPECT_FALSE(camera("u-2", otherViewer.get())->isSubscribed());
    EXPECT_TRUE(camera("u-2")->isSubscribed());

    otherManager.retain(otherViewer.get(), "u-2");
    otherManager.reset();
    EXPECT_EQ(manager_.refCount("u-2"), 1)
        << "the other room's reset must not wipe this room's counts";
    // A reset shows in the subscriptions only at the next pass, so the first room needs one here
    // before its camera proves anything.
    manager_.applyDesiredState(viewer_.get());
    EXPECT_TRUE(camera("u-2")->isSubscribed());
}

struct QualityCase {
    const char* name;
    // Plays the tiles' calls in order; only the quality left at the end is compared.
    std::function<void(VideoSubscriptionManager&, MediaRoom*)> tiles;
    VideoQuality expected;
};

class Quality : public VideoSubscriptionTest, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(Quality, IsTheBestThatAnyRetainingTileAskedFor) {
    GetParam().tiles(manager_, viewer_.get());
    EXPECT_TRUE(camera("u-2")->isSubscribed());
    EXPECT_EQ(camera("u-2")->videoQuality(), GetParam().expected);
}

// The quality follows the tiles still there, not the last call: in mainAndThumbnail the later Low
// does not lower the Medium. oneThumbnail names no quality and so shows that the default is Low.
INSTANTIATE_TEST_SUITE_P(
    Tiles, Quality,
    ::testing::Values(QualityCase{"oneThumbnail", [](auto& m, auto* r) { m.retain(r, "u-2"); },
                                  VideoQuality::Low},
                      QualityCase{"mainAndThumbnail",
                                  [](auto& m, auto* r) {
                                      m.retain(r, "u-2", VideoQuality::Medium);
                                      m.retain(r, "u-2", VideoQuality::Low);
                                  },
                                  VideoQuality::Medium},
                      QualityCase{"mainTileGoes",
                                  [](auto& m, auto* r) {
                                      m.retain(r, "u-2", VideoQuality::Medium);
                                      m.retain(r, "u-2", VideoQuality::Low);
                                      // A release names the quality the tile had retained with, so
                                      // the Medium request goes and the Low one decides.
                                      m.release(r, "u-2", VideoQuality::Medium);
                                  },
                                  VideoQuality::Low},
                      QualityCase{"thumbnailGrows",
                                  [](auto& m, auto* r) {
                                      m.retain(r, "u-2", VideoQuality::Low);
                                      m.changeQuality(r, "u-2", VideoQuality::Low,
                                                      VideoQuality::Medium);
                                  },
                                  VideoQuality::Medium}),
    [](const auto& info) { return std::string(info.param.name); });

// With a single tile, a release followed by a new retain would pass through a count of 0 and drop
// the camera for a moment. changeQuality() has to swap the request without that gap.
TEST_F(VideoSubscriptionTest, ATileThatChangesSizeKeepsTheCameraThroughout) {
    manager_.retain(viewer_.get(), "u-2", VideoQuality::Low);
    int unsubscribed = 0;
    // The count lives on this frame: the connection ends with it, before the fixture's room
    // unsubscribes everything on its way out.
    QObject scope;
    QObject::connect(viewer_.get(), &MediaRoom::trackUnsubscribed, &scope, [&] { ++unsubscribed; });
    manager_.changeQuality(viewer_.get(), "u-2", VideoQuality::Low, VideoQuality::Medium);
    // Counting signals catches a short unsubscribe and resubscribe, which a look at the final
    // state would miss.
    EXPECT_EQ(unsubscribed, 0);
    EXPECT_EQ(manager_.refCount("u-2"), 1);
}

}  // namespace
}  // namespace app
