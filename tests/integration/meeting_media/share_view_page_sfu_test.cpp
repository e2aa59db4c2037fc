/*
 * Drives alice's room page against two other members and checks at the media server that moving
 * between the layout and the share view does not drop and retake a camera. The test notes the
 * server's subscribe and unsubscribe counts once both cameras play, starts bob's screen share,
 * spotlights bob and goes back, then compares the counts. cameraSid() finds the tracks through
 * alice's room, seenBy() reads the server's record for them, and showsVideo() tells from the
 * widgets whether frames came in.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>

#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_view.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "features/meeting/widgets/video/room_layout_view.h"
#include "features/meeting/widgets/video/screen_share_view.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "tests/integration/meeting_media/meeting_member.h"
#include "tests/integration/meeting_media/meeting_sfu_suite.h"
#include "tests/support/await.h"

namespace app {
namespace share_view_page_sfu_test {

using namespace engine::media;
using namespace std::chrono_literals;
using testing::MeetingMember;
using testing_support::await;
using testing_support::waitUntil;

constexpr auto kMediaWait = 30s;

// Alice's room page over real members of the test server and the media test server: bob and
// carol show their cameras, then bob shares his screen.
class ShareViewPageSfuTest : public testing::MeetingSfuSuite {
protected:
    void SetUp() override {
        MeetingSfuSuite::SetUp();
        if (IsSkipped()) return;
        openMeeting({"alice", "bob", "carol"}, QStringLiteral("Weekly"),
                    QStringLiteral("100200300"));
    }

    // What the media server did with one of |identity|'s subscriptions.
    struct Seen {
        bool now = false;  // forwarded at this moment
        // Running totals, needed because the flag above cannot show a short gap. With 1 subscribed
        // and 0 unsubscribed before, a camera dropped and retaken gives 2 and 1, yet it is
        // forwarded both times.
        int subscribed = 0;
        int unsubscribed = 0;
    };
    Seen seenBy(const QString& identity, const QString& trackSid) const {
        Seen seen;
        const QString roomName = QStringLiteral("meeting-%1").arg(meeting_);
        for (const auto& r : sfu_->rooms().value("rooms").toArray()) {
            if (r.toObject().value("name").toString() != roomName) continue;
            for (const auto& value : r.toObject().value("participants").toArray()) {
                const QJsonObject p = value.toObject();
                if (p.value("identity").toString() != identity) continue;
                for (const auto& s : p.value("subscriptions").toArray())
                    seen.now = seen.now || s.toObject().value("track").toString() == trackSid;
                // A track the server has no count for reads as 0, and so does everything when the
                // room or the participant is not found.
                seen.subscribed = p.value("subscribed").toObject().value(trackSid).toInt();
                seen.unsubscribed = p.value("unsubscribed").toObject().value(trackSid).toInt();
            }
        }
        return seen;
    }

    // Empty until the room, the peer and its camera publication all exist, so callers poll until
    // it is not.
    static QString cameraSid(MeetingMember& viewer, const MeetingMember& of) {
        const auto room = viewer.state().room;
        const auto peer = room ? room->remoteParticipant(of.identity()) : nullptr;
        if (!peer) return {};
        for (const auto& pub : peer->remoteVideoTrackPublications())
            if (pub->source() == TrackSource::Camera) return pub->sid();
        return {};
    }

    // Tells that at least one frame has arrived, not that frames are still arriving.
    static bool showsVideo(VideoTile* tile) {
        return tile && tile->videoView() && tile->videoView()->framesReceived() > 0;
    }
};

// The share view takes the layout's tiles: a camera shown before the share keeps its subscription
// when the share starts, and when the spotlight leaves it and comes back.
TEST_F(ShareViewPageSfuTest, CamerasKeepTheirSubscriptionsAcrossTheShareView) {
    auto alice = joinMember(0, LiveKitEngineOptions::AudioInput::Silence);
    auto bob = joinMember(1, LiveKitEngineOptions::AudioInput::Silence);
    auto carol = joinMember(2, LiveKitEngineOptions::AudioInput::Silence);
    ASSERT_FALSE(HasFailure());
    await(bob->room().toggleCam());
    await(carol->room().toggleCam());

    // Built over alice's container, so the page shows the room she has already joined. Declared
    // after the members, it is destroyed before them, while that container still exists.
    MeetingRoomPage page(alice->container(), meeting_, QStringLiteral("Weekly"),
                         QStringLiteral("100200300"), std::nullopt, false);
    page.resize(1280, 800);
    page.show();
    page.setLayoutId(QStringLiteral("speaker"));
    QString bobCam, carolCam;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looked up again on each poll; while either sid is empty, the condition stops before
            // it asks the server.
            bobCam = cameraSid(*alice, *bob);
            carolCam = cameraSid(*alice, *carol);
            return !bobCam.isEmpty() && !carolCam.isEmpty() &&
                   seenBy(alice->identity(), bobCam).now && seenBy(alice->identity(), carolCam).now;
        },
        kMediaWait));
    // The layout's camera tiles play before the share starts.
    ASSERT_TRUE(waitUntil(
        [&] {
            int playing = 0;
            // Alice's own tile is left out, as her camera is off and needs no subscription. The
            // two that must play are bob's and carol's.
            for (VideoTile* tile : page.videoArea()->findChildren<VideoTile*>())
                if (tile->isVisible() && tile->config().participant.userId != alice->userId &&
                    showsVideo(tile))
                    ++playing;
            return playing >= 2;
        },
        kMediaWait));
    // Taken after both cameras play and before the share starts, so that the first subscriptions
    // are already counted and any later rise comes from the page's changes.
    const Seen bobBefore = seenBy(alice->identity(), bobCam);
    const Seen carolBefore = seenBy(alice->identity(), carolCam);

    await(bob->room().toggleScreenShare());
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* view =
                qobject_cast<ScreenShareView*>(page.videoArea()->findChild<ScreenShareView*>());
            // Being on the share layer is not enough: the shared track must have been found, and
            // the strip must hold the tiles that the loops below look through.
            return page.videoArea()->currentLayer() == VideoAreaLayer::ShareView && view &&
                   view->finding().track && view->stripEntries().size() >= 2;
        },
        kMediaWait));
    auto* view = page.videoArea()->findChild<ScreenShareView*>();
    ASSERT_NE(view, nullptr);
    // The strip's tiles show their cameras at once: they are the layout's, still receiving.
    for (QWidget* entry : view->stripEntries()) {
        // The wait is 5 s and not 30 because a tile taken over from the layout already has its
        // frames. Entries that are no video tile are passed over, and so is alice's own.
        auto* tile = qobject_cast<VideoTile*>(entry);
        if (tile && tile->config().participant.userId != alice->userId)
            EXPECT_TRUE(waitUntil([&] { return showsVideo(tile); }, 5s))
                << tile->config().participant.name.toStdString();
    }

    // Spotlight bob over the share, then take it back: the layout and the share view again.
    VideoTile* bobThumb = nullptr;
    for (QWidget* entry : view->stripEntries())
        if (auto* t = qobject_cast<VideoTile*>(entry);
            t && t->config().participant.userId == bob->userId)
            bobThumb = t;
    ASSERT_NE(bobThumb, nullptr);
    QTest::mouseClick(bobThumb, Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return page.videoArea()->currentLayer() == VideoAreaLayer::Layout; }));
    // The spotlighted tile is now the layout's main widget. Clicking it ends the spotlight, and as
    // bob is still sharing, the share view returns.
    auto* main = qobject_cast<VideoTile*>(page.videoArea()->layoutView()->mainWidget());
    ASSERT_NE(main, nullptr);
    QTest::mouseClick(main, Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return page.videoArea()->currentLayer() == VideoAreaLayer::ShareView; }));
    // The condition is never true, so this runs the event loop for a full second, in which a late
    // unsubscribe can reach the server before the counts are read.
    waitUntil([] { return false; }, 1s);

    // What the media server saw: no camera let go and taken again.
    for (const auto& [sid, before] :
         {std::pair{bobCam, bobBefore}, std::pair{carolCam, carolBefore}}) {
        const Seen after = seenBy(alice->identity(), sid);
        EXPECT_TRUE(after.now) << sid.toStdString();
        EXPECT_EQ(after.unsubscribed, before.unsubscribed) << sid.toStdString();
        EXPECT_EQ(after.subscribed, before.subscribed) << sid.toStdString();
    }
}

}  // namespace share_view_page_sfu_test
}  // namespace app
