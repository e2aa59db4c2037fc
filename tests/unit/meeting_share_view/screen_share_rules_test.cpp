#include <gtest/gtest.h>

#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/remote_participant.h"
#include "engine/media/video_track.h"
#include "features/meeting/widgets/video/screen_share_rules.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_share_view/share_fixture.h"

namespace app {
namespace {

using engine::media::TrackSource;
using testing_support::await;

class ScreenShareRulesTest : public testing_share::ShareFixture {};

// Who the view names and whose track it shows, by who is in the room and who shares.
TEST_F(ScreenShareRulesTest, FindsTheFirstShareAndNamesItsSharer) {
    struct Peer {
        const char* identity;
        const char* mediaName;
        bool shares;
    };
    struct Case {
        const char* what;
        std::vector<Peer> peers;
        bool ownShare;
        bool localSharing;
        const char* trackOf;  // identity whose share is shown, or null
        const char* label;    // null: no label
    };
    const Case cases[] = {
        {"nobody shares", {{"u-2", "media two", false}}, false, false, nullptr, nullptr},
        {"a member shares: the meeting's name for them",
         {{"u-2", "media two", true}}, false, false, "u-2", "P2"},
        {"a bare number is an id too", {{"2", "media two", true}}, false, false, "2", "P2"},
        {"not a member of the list: the media room's name",
         {{"u-9", "media nine", true}}, false, false, "u-9", "media nine"},
        {"an identity that is no id: the media room's name",
         {{"guest-x", "Guest", true}}, false, false, "guest-x", "Guest"},
        {"the first sharer in joining order wins",
         {{"u-2", "media two", false}, {"u-3", "media three", true}, {"u-4", "media four", true}},
         false, false, "u-3", "P3"},
        {"the own share wins over a remote one",
         {{"u-2", "media two", true}}, true, true, nullptr, "我"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Peer& peer : c.peers) {
            auto& room = join(QLatin1String(peer.identity), QLatin1String(peer.mediaName));
            if (peer.shares) shareScreen(room);
        }
        if (c.ownShare) shareScreen(*localRoom());
        const ScreenShareFinding found = screen_share_rules::findScreenShare(state({1, 2, 3, 4}));
        EXPECT_EQ(found.localSharing, c.localSharing);
        if (c.trackOf) {
            const auto remote = localRoom()->remoteParticipant(QLatin1String(c.trackOf));
            ASSERT_TRUE(remote);
            const auto pub = remote->publicationBySource(TrackSource::ScreenShare);
            ASSERT_TRUE(pub && pub->videoTrack());
            EXPECT_EQ(found.track, pub->videoTrack());
        } else {
            EXPECT_FALSE(found.track);
        }
        EXPECT_EQ(found.sharerLabel.value_or(QStringLiteral("<none>")),
                  c.label ? QString::fromUtf8(c.label) : QStringLiteral("<none>"));
        TearDown();
    }
}

TEST_F(ScreenShareRulesTest, NoRoomFindsNothing) {
    MeetingRoomState s = state({1, 2});
    s.room.reset();
    const ScreenShareFinding found = screen_share_rules::findScreenShare(s);
    EXPECT_FALSE(found.localSharing);
    EXPECT_FALSE(found.track);
    EXPECT_FALSE(found.sharerLabel);
}

TEST_F(ScreenShareRulesTest, AMutedOrUnsubscribedShareIsNotShown) {
    auto& peer = join(QStringLiteral("u-2"));
    shareScreen(peer);
    const auto remote = localRoom()->remoteParticipant(QStringLiteral("u-2"));
    auto pub = std::dynamic_pointer_cast<engine::media::RemoteTrackPublication>(
        remote->publicationBySource(TrackSource::ScreenShare));
    ASSERT_TRUE(pub);
    pub->setSubscribed(false);
    EXPECT_FALSE(screen_share_rules::findScreenShare(state({1, 2})).track);
    pub->setSubscribed(true);
    ASSERT_TRUE(screen_share_rules::findScreenShare(state({1, 2})).track);

    for (const auto& own : peer.localParticipant()->localTrackPublications())
        if (own->source() == TrackSource::ScreenShare) await(own->mute());
    const ScreenShareFinding found = screen_share_rules::findScreenShare(state({1, 2}));
    EXPECT_FALSE(found.track);
    EXPECT_FALSE(found.sharerLabel);
}

// The strip: the first nine of the ordered list, the own tile kept on screen.
TEST(ScreenShareStrip, KeepsTheOwnTileAmongTheFirstNine) {
    const auto people = [](QList<qint64> ids) {
        QList<ParticipantModel> list;
        for (qint64 id : ids) list.append(testing_share::ShareFixture::person(id, {}));
        return list;
    };
    const auto ids = [](const QList<ParticipantModel>& list) {
        QList<qint64> out;
        for (const auto& p : list) out.append(p.userId);
        return out;
    };
    struct Case {
        QList<qint64> ordered;
        QList<qint64> shown;
    };
    const Case cases[] = {
        {{}, {}},
        {{2, 1, 3}, {2, 1, 3}},
        {{2, 3, 4, 5, 6, 7, 8, 9, 10}, {2, 3, 4, 5, 6, 7, 8, 9, 10}},  // no own user at all
        {{2, 3, 4, 5, 6, 7, 8, 9, 1}, {2, 3, 4, 5, 6, 7, 8, 9, 1}},    // nine, own last
        {{2, 3, 4, 5, 6, 7, 8, 9, 10, 1}, {2, 3, 4, 5, 6, 7, 8, 9, 1}},
        {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}, {2, 3, 4, 5, 6, 7, 8, 9, 1}},
        {{2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11}, {2, 3, 1, 4, 5, 6, 7, 8, 9}},
        {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {2, 3, 4, 5, 6, 7, 8, 9, 10}},  // own user absent
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(screen_share_rules::stripParticipants(people(c.ordered), 1)), c.shown)
            << c.ordered.size();
}

}  // namespace
}  // namespace app
