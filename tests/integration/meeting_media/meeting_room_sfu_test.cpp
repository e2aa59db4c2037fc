/*
 * Runs whole meetings between two or three clients and checks each action from up to three sides:
 * the member's own room state, the tracks another member receives, and the media server's list of
 * what it forwards. A test joins its members, stops if a join failed, drives a room through its
 * notifier and then polls, because a change has to cross the network before the others show it.
 * sees() answers for a receiving client and forwardedTo() for the server. Where something must not
 * happen, the test first makes sure that it could have, then lets some time pass before it looks.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>

#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "features/meeting/providers/meeting_presence.h"
#include "tests/integration/meeting_media/meeting_member.h"
#include "tests/integration/meeting_media/meeting_sfu_suite.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"

namespace app {
namespace {

using namespace engine::media;
using namespace std::chrono_literals;
using testing::MeetingMember;
using testing_support::await;
using testing_support::waitUntil;

// Generous: three clients encode and decode on a loaded two-core machine.
constexpr auto kMediaWait = 30s;

// Members of one meeting of the test server, each a signed-in client of its own: they join over
// REST with the server's media tokens, follow the meeting over their WebSockets and meet in the
// LiveKit-protocol test server. The first member hosts; all may speak.
class MeetingRoomSfuTest : public testing::MeetingSfuSuite {
protected:
    void SetUp() override {
        MeetingSfuSuite::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it is checked here
        // before openMeeting() hands on the media server's address.
        if (IsSkipped()) return;
        openMeeting({"alice", "bob", "carol"}, QStringLiteral("Weekly"), QStringLiteral("100200300"));
    }

    std::unique_ptr<MeetingMember> join(int index) {
        // A tone rather than silence, so that a microphone that is on makes its member an active
        // speaker.
        return joinMember(index, LiveKitEngineOptions::AudioInput::SyntheticTone);
    }

    // Every member's tiles show everybody else.
    static void showEverybody(std::initializer_list<MeetingMember*> members) {
        // Stands in for the video tiles of a page: a camera that no tile retains is not kept
        // forwarded. Each ordered pair gets one retain, so three members make six. Microphones
        // need none.
        for (MeetingMember* m : members) {
            for (MeetingMember* other : members) {
                if (other != m)
                    m->room().videoSubscriptions().retain(m->state().room.get(), other->identity());
            }
        }
    }

    // True once m holds an unmuted track of that source from the other member; a publication that
    // is announced but not yet received has no track and does not count. A missing room or peer
    // also gives false, so a negated check holds for a member who has left, too.
    static bool sees(MeetingMember& m, const MeetingMember& other, TrackSource source) {
        const auto room = m.state().room;
        if (!room) return false;
        const auto peer = room->remoteParticipant(other.identity());
        if (!peer) return false;
        for (const auto& p : peer->remoteTrackPublications()) {
            if (p->source() == source && p->track() && !p->isMuted()) return true;
        }
        return false;
    }

    // The member's own microphone publication, or null.
    static std::shared_ptr<LocalTrackPublication> ownMic(MeetingMember& m) {
        // Needs a joined member, as the room is used unchecked. Call it after toggleMic() has
        // finished, when the publication exists.
        for (const auto& p : m.state().room->localParticipant()->localTrackPublications())
            if (p->source() == TrackSource::Microphone) return p;
        return nullptr;
    }

    // The tracks the media server forwards to |identity|.
    QStringList forwardedTo(const QString& identity) const {
        // Walks the server's JSON from rooms to participants to subscriptions. The media server is
        // shared by the suite, so the room is picked by name: meeting 7001 is looked up as
        // "meeting-7001". The list is also empty when the room or the participant is not there, so
        // a test that expects a track to be absent has to show first that the member is present.
        QStringList tracks;
        const QString roomName = QStringLiteral("meeting-%1").arg(meeting_);
        for (const auto& r : sfu_->rooms().value("rooms").toArray()) {
            if (r.toObject().value("name").toString() != roomName) continue;
            for (const auto& p : r.toObject().value("participants").toArray()) {
                if (p.toObject().value("identity").toString() != identity) continue;
                for (const auto& s : p.toObject().value("subscriptions").toArray())
                    tracks << s.toObject().value("track").toString();
            }
        }
        return tracks;
    }

};

TEST_F(MeetingRoomSfuTest, MembersSeeAndHearEachOtherAndASharedScreen) {
    auto a = join(0);
    auto b = join(1);
    auto c = join(2);
    // join() reports a failed join with EXPECT and still returns the member, so the test has to
    // stop here before it uses a room that may be null.
    ASSERT_FALSE(HasFailure());
    showEverybody({a.get(), b.get(), c.get()});
    await(a->room().toggleMic());
    await(a->room().toggleCam());
    await(b->room().toggleMic());
    await(b->room().toggleCam());
    // The awaited toggles have already updated the members' own states, so these are checked at
    // once; only what the others receive needs a wait.
    EXPECT_TRUE(a->state().micEnabled && a->state().camEnabled && b->state().micEnabled);
    EXPECT_TRUE(waitUntil(
        [&] {
            return sees(*c, *a, TrackSource::Camera) && sees(*c, *a, TrackSource::Microphone) &&
                   sees(*c, *b, TrackSource::Camera) && sees(*c, *b, TrackSource::Microphone) &&
                   sees(*a, *b, TrackSource::Camera) && sees(*b, *a, TrackSource::Microphone);
        },
        kMediaWait));

    // The share button of the room, through the media client's desktop sources.
    await(b->room().toggleScreenShare());
    // The message is evaluated only when the check fails, so the optional error is dereferenced
    // only when it is set.
    EXPECT_FALSE(b->state().error) << b->state().error->toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return a->state().hasRemoteScreenShare && c->state().hasRemoteScreenShare &&
                   b->state().isScreenSharing;
        },
        kMediaWait));
    // Holds the media identity, such as "u-5", and not the numeric user id that speakingUserIds
    // uses.
    EXPECT_EQ(a->state().screenShareUserId, b->identity());

    await(b->room().toggleScreenShare());
    EXPECT_TRUE(waitUntil(
        [&] {
            return !a->state().hasRemoteScreenShare && !c->state().hasRemoteScreenShare &&
                   !b->state().isScreenSharing;
        },
        kMediaWait));
}

TEST_F(MeetingRoomSfuTest, ActiveSpeakersFollowWhoSpeaks) {
    auto a = join(0);
    auto b = join(1);
    auto c = join(2);
    ASSERT_FALSE(HasFailure());
    // A lambda, so that each poll reads c's current list instead of one copied at the start.
    const auto speakers = [&] { return c->state().speakingUserIds; };
    await(a->room().toggleMic());
    // Compares the whole list: b is in the room as well, but with its microphone off it must not
    // appear.
    EXPECT_TRUE(waitUntil([&] { return speakers() == QList<qint64>{a->userId}; }, kMediaWait))
        << speakers().size();
    // The own room hears itself among the speakers.
    EXPECT_TRUE(
        waitUntil([&] { return a->state().speakingUserIds.contains(a->userId); }, kMediaWait));

    // While the speakers change, the list may be empty, still name a or name both; the wait below
    // ends only when b stands alone in it.
    await(a->room().toggleMic());
    await(b->room().toggleMic());
    EXPECT_TRUE(waitUntil([&] { return speakers() == QList<qint64>{b->userId}; }, kMediaWait))
        << speakers().size();
}

TEST_F(MeetingRoomSfuTest, TheHostMutesAMemberAndTheMembersMicrophoneGoesOff) {
    auto host = join(0);
    auto b = join(1);
    auto c = join(2);
    ASSERT_FALSE(HasFailure());
    await(b->room().toggleMic());
    // c has to hear b first, or the later check that c does not would hold without any mute.
    ASSERT_TRUE(waitUntil([&] { return sees(*c, *b, TrackSource::Microphone); }, kMediaWait));

    host->room().muteParticipant(b->userId);
    EXPECT_TRUE(waitUntil(
        [&] {
            // The button's state and the media client's microphone are separate, and both must go
            // off: with only the first, b would look muted and still be sending.
            const auto local = b->state().room->localParticipant();
            return !b->state().micEnabled && !local->isMicrophoneEnabled();
        },
        kMediaWait));
    EXPECT_TRUE(waitUntil([&] { return !sees(*c, *b, TrackSource::Microphone); }, kMediaWait))
        << "the others no longer hear the muted member";
}

TEST_F(MeetingRoomSfuTest, MuteAllTurnsTheMembersMicrophonesOffForRealAndLeavesTheHosts) {
    auto host = join(0);
    auto b = join(1);
    auto c = join(2);
    ASSERT_FALSE(HasFailure());
    await(host->room().toggleMic());
    await(b->room().toggleMic());
    // Both microphones are heard before the mute, so that the silence of one and the sound of the
    // other afterwards are results of it.
    ASSERT_TRUE(waitUntil(
        [&] { return sees(*c, *b, TrackSource::Microphone) && sees(*c, *host, TrackSource::Microphone); },
        kMediaWait));

    ASSERT_TRUE(host->room().muteAll());
    // The flag is set for the host too, although the host's own microphone is to stay on; mutedAll
    // therefore does not tell whether a given member is muted.
    ASSERT_TRUE(waitUntil([&] { return b->state().mutedAll && host->state().mutedAll; }, kMediaWait));
    // Checked without a wait: once b shows mutedAll, its button must be off already. The media
    // side may follow later and is polled.
    EXPECT_FALSE(b->state().micEnabled);
    EXPECT_TRUE(waitUntil([&] { return !sees(*c, *b, TrackSource::Microphone); }, kMediaWait))
        << "a member whose button shows muted is heard no more";
    EXPECT_FALSE(b->state().room->localParticipant()->isMicrophoneEnabled());

    // The server leaves the host's microphone on: so do its button and its microphone.
    QTest::qWait(500);
    // By now a mute that wrongly reached the host would have had half a second to show, in the
    // button, the microphone or what c receives.
    EXPECT_TRUE(host->state().micEnabled);
    EXPECT_TRUE(host->state().room->localParticipant()->isMicrophoneEnabled());
    EXPECT_TRUE(sees(*c, *host, TrackSource::Microphone));
}

TEST_F(MeetingRoomSfuTest, ASpeakerMadeAViewerIsForwardedNoMicrophoneTurnedOnAfterwards) {
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    // Stored before the event goes out. The event carries just the meeting, the user and the new
    // role, so the stream address b waits for has to come from elsewhere, and the server must
    // count b as a viewer by then.
    server_.meetings().meeting(meeting_)->member(users_[1])->role = testserver::meeting_role::kViewer;
    server_.pushEvent(users_[1], QStringLiteral("meeting.role_changed"),
                      QJsonObject{{"meeting_id", meeting_},
                                  {"user_id", users_[1]},
                                  {"new_role", testserver::meeting_role::kViewer}});
    // The stream address is the sign that b has become a viewer. Only then does a turn the
    // microphone on, so its track is new to a member who is already watching the stream.
    ASSERT_TRUE(waitUntil([&] { return b->state().hlsUrl.has_value(); }, kMediaWait));

    await(a->room().toggleMic());
    const std::shared_ptr<LocalTrackPublication> mic = ownMic(*a);
    ASSERT_TRUE(mic);
    // b must know of the publication before its absence from the forwarded tracks means anything;
    // otherwise it might just not have been announced yet. Only the publication is asked for, as b
    // is not meant to get the track.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto peer = b->state().room->remoteParticipant(a->identity());
            return peer && peer->publication(mic->sid());
        },
        kMediaWait));
    // Long enough for the automatic subscription to be forwarded.
    QTest::qWait(1500);
    EXPECT_FALSE(forwardedTo(b->identity()).contains(mic->sid()))
        << "the stream carries the sound: the room must not play it too";
}

TEST_F(MeetingRoomSfuTest, ACallDuringTheMeetingPausesItsMicrophoneAndSoundAndTheMicrophoneStaysOff) {
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    await(a->room().toggleMic());
    await(b->room().toggleMic());
    const std::shared_ptr<LocalTrackPublication> aMic = ownMic(*a);
    ASSERT_TRUE(aMic);
    // Sound flows both ways before the call, so that each direction can be seen to stop.
    ASSERT_TRUE(waitUntil(
        [&] { return forwardedTo(b->identity()).contains(aMic->sid()) && sees(*a, *b, TrackSource::Microphone); },
        kMediaWait));

    // Read from b's own container, so only b is in a call; a has a container and a presence of its
    // own.
    MeetingPresence& presence = b->container().read(meetingPresenceProvider);
    presence.setCallLive(true);
    EXPECT_TRUE(waitUntil([&] { return !sees(*a, *b, TrackSource::Microphone); }, kMediaWait))
        << "the meeting does not hear the call";
    EXPECT_TRUE(waitUntil([&] { return !forwardedTo(b->identity()).contains(aMic->sid()); }, kMediaWait))
        << "the call does not hear the meeting";
    EXPECT_FALSE(b->state().micEnabled);

    // The two directions differ from here on: what b hears returns by itself, what b sends does
    // not.
    presence.setCallLive(false);
    EXPECT_TRUE(waitUntil([&] { return forwardedTo(b->identity()).contains(aMic->sid()); }, kMediaWait))
        << "the meeting's sound comes back";
    // Staying off cannot be polled for, so a microphone that came back by itself is given time to
    // show.
    QTest::qWait(500);
    EXPECT_FALSE(b->state().micEnabled);
    EXPECT_FALSE(b->state().room->localParticipant()->isMicrophoneEnabled());
    EXPECT_FALSE(sees(*a, *b, TrackSource::Microphone)) << "the microphone stays off until turned on";
}

TEST_F(MeetingRoomSfuTest, ACallThatGoesLiveWhileTheMicrophoneTurnsOnLeavesItOff) {
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    // The press is still under way (its track not yet published) when the call's room is joined.
    QCoro::Task<void> press = b->room().toggleMic();
    // The task has run up to its first suspension and returned here. If the microphone already
    // counted as on, the call below would come after the press and not in the middle of it.
    ASSERT_FALSE(b->state().micEnabled);
    b->container().read(meetingPresenceProvider).setCallLive(true);
    // Lets the press run to its end with the call already live, so the call has to be taken into
    // account after the suspension, not just when the press starts.
    await(std::move(press));

    QTest::qWait(1500);
    EXPECT_FALSE(b->state().micEnabled);
    EXPECT_FALSE(b->state().room->localParticipant()->isMicrophoneEnabled())
        << "the microphone sends what its button shows";
    EXPECT_FALSE(sees(*a, *b, TrackSource::Microphone)) << "the meeting does not hear the call";
}

TEST_F(MeetingRoomSfuTest, AnOpenedWhiteboardReachesTheOthersAndANewcomer) {
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    a->room().toggleWhiteboard();
    EXPECT_TRUE(waitUntil(
        [&] { return b->state().isWhiteboardOpen && b->state().hasRemoteWhiteboard; }, kMediaWait));

    // c was not in the meeting when the whiteboard opened, so an announcement sent at that moment
    // cannot be how it learns of it.
    auto c = join(2);
    EXPECT_TRUE(waitUntil(
        [&] { return c->state().isWhiteboardOpen && c->state().hasRemoteWhiteboard; }, kMediaWait));

    a->room().toggleWhiteboard();
    EXPECT_TRUE(waitUntil(
        [&] { return !b->state().isWhiteboardOpen && !c->state().isWhiteboardOpen; }, kMediaWait));
}

TEST_F(MeetingRoomSfuTest, AKickedMembersRoomEndsAndLeavesTheMediaRoom) {
    auto host = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    // The host must have b in the media room first, or the check for a null participant below
    // would pass before b had even arrived.
    ASSERT_TRUE(waitUntil(
        [&] { return host->state().room->remoteParticipant(b->identity()) != nullptr; },
        kMediaWait));

    host->room().kickParticipant(b->userId);
    EXPECT_TRUE(waitUntil([&] { return b->state().status == RoomStatus::ended; }, kMediaWait));
    EXPECT_TRUE(waitUntil(
        [&] { return host->state().room->remoteParticipant(b->identity()) == nullptr; },
        kMediaWait))
        << "the kicked member is still in the media room";
    // The meeting server keeps its own list of who is present, apart from the media room, and b
    // must be gone from both.
    EXPECT_FALSE(server_.meetings().meeting(meeting_)->presentMember(b->userId));
}

TEST_F(MeetingRoomSfuTest, AMemberWhoseMediaSessionTheServerDroppedIsBackInTheMeetingByItself) {
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    showEverybody({a.get(), b.get()});
    await(a->room().toggleCam());
    await(b->room().toggleMic());
    await(b->room().toggleCam());
    // a never turns its microphone on, so three tracks make up the full picture here.
    auto bothWays = [&] {
        return sees(*a, *b, TrackSource::Camera) && sees(*a, *b, TrackSource::Microphone) &&
               sees(*b, *a, TrackSource::Camera);
    };
    ASSERT_TRUE(waitUntil(bothWays, kMediaWait));
    // Kept for comparison: b has to recover on this same room object, not on a new one.
    const auto media = b->state().room;
    int reconnected = 0;
    int disconnected = 0;
    QObject::connect(media.get(), &MediaRoom::reconnected, media.get(), [&] { ++reconnected; });
    QObject::connect(media.get(), &MediaRoom::disconnected, media.get(), [&] { ++disconnected; });

    // The media server ends b's session with its socket, as one that gave up on a member who was
    // away: b's resume is refused, and b joins the media room anew.
    ASSERT_TRUE(sfu_->closeSocket(QStringLiteral("meeting-%1").arg(meeting_), b->identity(), false));
    ASSERT_TRUE(waitUntil([&] { return reconnected > 0; }, kMediaWait));
    // Joining anew is reported as reconnected with no disconnected before it. The room object, the
    // microphone and the camera stay as they were, and the meeting must not have ended for b.
    EXPECT_EQ(disconnected, 0);
    EXPECT_EQ(b->state().room, media);
    EXPECT_NE(b->state().status, RoomStatus::ended);
    EXPECT_TRUE(b->state().micEnabled && b->state().camEnabled);
    // The tracks may reach the others some time after b reports reconnected, so the same condition
    // is polled once more.
    EXPECT_TRUE(waitUntil(bothWays, kMediaWait)) << "the members do not see and hear each other again";
}

TEST_F(MeetingRoomSfuTest, ACameraNoTileShowsIsNoLongerForwarded) {
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    // The same room pointer and identity are passed to retain and release, so that the release
    // gives up exactly what this retain took.
    MediaRoom* room = a->state().room.get();
    a->room().videoSubscriptions().retain(room, b->identity());
    await(b->room().toggleCam());
    std::shared_ptr<RemoteTrackPublication> camera;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto peer = room->remoteParticipant(b->identity());
            if (!peer) return false;
            for (const auto& p : peer->remoteVideoTrackPublications())
                if (p->source() == TrackSource::Camera) camera = p;
            return camera && camera->track();
        },
        kMediaWait));
    const QString sid = camera->sid();
    // a has the track on its side; the server must list it too before its disappearance from that
    // list can count as a result of the release.
    ASSERT_TRUE(waitUntil([&] { return forwardedTo(a->identity()).contains(sid); }, kMediaWait));

    // The tile goes away.
    a->room().videoSubscriptions().release(room, b->identity());
    EXPECT_TRUE(waitUntil([&] { return !forwardedTo(a->identity()).contains(sid); }, kMediaWait))
        << forwardedTo(a->identity()).join(',').toStdString();

    // Later changes of the room do not bring it back while no tile shows it.
    await(b->room().toggleMic());
    // Once b's microphone arrives, a's room has handled a later change, so the check that follows
    // does not simply come too early.
    ASSERT_TRUE(waitUntil([&] { return sees(*a, *b, TrackSource::Microphone); }, kMediaWait));
    EXPECT_FALSE(forwardedTo(a->identity()).contains(sid));
}

TEST_F(MeetingRoomSfuTest, AViewerOnTheLiveStreamIsForwardedNoSound) {
    // Carol only watches; the server hands viewers the address of the meeting's live stream.
    server_.meetings().meeting(meeting_)->member(users_[2])->role = testserver::meeting_role::kViewer;
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    await(a->room().toggleMic());
    const std::shared_ptr<LocalTrackPublication> mic = ownMic(*a);
    ASSERT_TRUE(mic);
    // b serves as the control: the very track that c must not get is forwarded to a speaker.
    ASSERT_TRUE(waitUntil([&] { return forwardedTo(b->identity()).contains(mic->sid()); }, kMediaWait))
        << "a speaker hears the microphone";

    // c joins after the microphone was published and so finds the track on arrival, unlike a
    // speaker made a viewer before the track appears.
    auto c = join(2);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitUntil([&] { return c->state().hlsUrl.has_value(); }, kMediaWait));
    // Shows that c is in the media room and knows a, so an empty list below does not just mean
    // that c is missing.
    ASSERT_TRUE(c->state().room && c->state().room->remoteParticipant(a->identity()));
    // Long enough for a subscription the room would have asked for to be forwarded.
    QTest::qWait(1500);
    EXPECT_FALSE(forwardedTo(c->identity()).contains(mic->sid()))
        << "the stream carries the sound: the room must not play it too";
    EXPECT_TRUE(forwardedTo(c->identity()).isEmpty()) << forwardedTo(c->identity()).join(',').toStdString();
}

}  // namespace
}  // namespace app
