/*
 * Checks the media side of a meeting room: which addresses are tried, what a failed connection
 * leaves behind, how tracks of this member and others show in the state, and when the default
 * capture input is switched and given back. The address and guard tests call their code directly,
 * while the others join a room through the fixture and drive fake hub, socket, endpoints and
 * clock. Failures, devices and replies are set before joining unless a test is about a later
 * change. After each action settle() lets the resulting events reach the state, and timed
 * behaviour follows the fake clock.
 */
#include <gtest/gtest.h>

#include <QtGlobal>
#include <functional>

#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "features/meeting/services/media_room_address.h"
#include "features/meeting/services/media_room_fallback.h"
#include "features/meeting/services/meeting_media_options.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace meeting_room_media_test {

using namespace std::chrono_literals;
using engine::media::TrackSource;
using testing_support::await;

// ---- Addresses -----------------------------------------------------------------------------------

struct AddressCase {
    // Says in words what the row is for; the test name is made from the row's index because this
    // text has spaces.
    const char* name;
    const char* received;
    // The complete list in the order of trying, the received address first after its scheme has
    // been put right.
    QStringList tried;
};

// A plain address on port 7443 is tried as it is and then on 7880, while one already on 7880 gets
// no second entry. An encrypted address gets a plain fallback only when its host is this computer,
// judged by the host itself and not by a similar beginning or a query. Text without a usable host
// comes back unchanged as the only entry.
const AddressCase kAddressCases[] = {
    {"plain without a port gets the default port", "ws://10.0.0.5",
     {"ws://10.0.0.5", "ws://10.0.0.5:7880"}},
    {"plain on another port", "ws://10.0.0.5:7443", {"ws://10.0.0.5:7443", "ws://10.0.0.5:7880"}},
    {"plain on the default port has none", "ws://10.0.0.5:7880", {"ws://10.0.0.5:7880"}},
    {"http becomes plain and falls back", "http://10.0.0.5:8080",
     {"ws://10.0.0.5:8080", "ws://10.0.0.5:7880"}},
    {"encrypted is never retried in the clear", "wss://10.0.0.5:7443", {"wss://10.0.0.5:7443"}},
    {"https, as encrypted", "https://media.test", {"wss://media.test"}},
    {"a doubled scheme is still encrypted", "ws://https://10.0.0.5:7443",
     {"wss://10.0.0.5:7443"}},
    {"encrypted on this computer may go plain", "wss://127.0.0.1:7443",
     {"wss://127.0.0.1:7443", "ws://127.0.0.1:7880"}},
    {"IPv6 loopback", "wss://[::1]:7443", {"wss://[::1]:7443", "ws://[::1]:7880"}},
    {"a host that only begins like localhost", "wss://localhost.evil.test",
     {"wss://localhost.evil.test"}},
    {"loopback named in the query only", "wss://media.test/rtc?next=127.0.0.1",
     {"wss://media.test/rtc?next=127.0.0.1"}},
    {"no host", "ws://", {"ws://"}},
    {"not an address", "::not an address::", {"::not an address::"}},
};

class MediaRoomAddressTable : public ::testing::TestWithParam<AddressCase> {};

// Runs the two steps in the order a received address needs them: the scheme is put right first,
// and the candidates are then built from the result. Comparing whole lists also catches a wrong
// order or an extra fallback.
TEST_P(MediaRoomAddressTable, TriesTheAddressThenItsFallback) {
    const AddressCase& c = GetParam();
    // A configured server that is itself on this computer leaves loopback addresses alone.
    const QString url = normalizeMediaRoomAddress(QString::fromUtf8(c.received),
                                                  QStringLiteral("ws://127.0.0.1:7880"));
    EXPECT_EQ(mediaRoomCandidates(url), c.tried);
}

INSTANTIATE_TEST_SUITE_P(Addresses, MediaRoomAddressTable, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::to_string(info.index); });

// The "u-" in front is optional, but everything after it must be a number: "u-4x" gives nothing,
// not 4, and so does a bare "u-".
TEST(MediaRoomIdentity, ParsesUserIds) {
    EXPECT_EQ(meeting_media::parseUserIdFromIdentity("u-17"), 17);
    EXPECT_EQ(meeting_media::parseUserIdFromIdentity("17"), 17);
    EXPECT_EQ(meeting_media::parseUserIdFromIdentity("guest"), std::nullopt);
    EXPECT_EQ(meeting_media::parseUserIdFromIdentity("u-"), std::nullopt);
    EXPECT_EQ(meeting_media::parseUserIdFromIdentity("u-4x"), std::nullopt);
}

// ---- The room's media -----------------------------------------------------------------------------

QStringList* gLog = nullptr;
// Qt takes a plain function as message handler, which cannot capture a local list, so the lines
// reach the test through gLog. While that is null they are dropped.
void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (gLog) gLog->append(message);
}

class MeetingRoomMediaTest : public MeetingRoomFixture {
protected:
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        using engine::media::MediaDeviceKind;
        // Two capture devices, so that one can be unplugged or stopped while the other has to stay
        // on.
        hub_->setDevices({{"cam-0", "Camera", MediaDeviceKind::VideoInput},
                          {"cam-5", "Capture 5", MediaDeviceKind::VideoInput},
                          {"cam-6", "Capture 6", MediaDeviceKind::VideoInput},
                          {"mic-0", "Microphone", MediaDeviceKind::AudioInput}});
    }

    // Changes only the media address of the usual reply; the token and the rest stay as
    // joinReply() made them.
    JoinMeetingResult replyAt(const QString& url, int role = meeting_role::kSpeaker,
                              qint64 host = 9) {
        JoinMeetingResult r = joinReply(role, host);
        r.livekitUrl = url;
        return r;
    }

    // Another member in the media room.
    std::shared_ptr<engine::media::MediaRoom> other(qint64 userId = kOther) {
        // Joins without publishing anything, so each test decides what the member sends. The
        // caller keeps the returned pointer, as no other is held here.
        auto room = hub_->createRoom();
        await(room->connect(
            QStringLiteral("ws://media.test:7880"),
            hub_->issueToken(QLatin1String(kMediaRoom), QStringLiteral("u-%1").arg(userId))));
        settle(3);
        return room;
    }

    // The audio id becomes the default input while the source is on, so tests with two sources
    // pass different ids to tell whose turn it is.
    static CameraPlayItem ownSource(qint64 channel, const QString& audio = QStringLiteral("M")) {
        CameraPlayItem c;
        c.channelId = channel;
        c.name = QStringLiteral("Desk");
        c.sourceType = camera_source_type::kLocalDevice;
        c.ownerUserId = kMe;
        c.localDeviceId = QStringLiteral("cam-%1").arg(channel);
        c.localAudioDeviceId = audio;
        return c;
    }

    // Needs a connected room, because the pointer is used without a check. Null means that nothing
    // is published under this name.
    std::shared_ptr<engine::media::LocalTrackPublication> ownPublication(const QString& name) {
        const auto local = state().room->localParticipant();
        for (const auto& p : local->localTrackPublications()) {
            if (p->name() == name) return p;
        }
        return nullptr;
    }
};

struct ConnectCase {
    const char* name;
    const char* url;
    // Addresses that refuse the connection; any other address is left to connect.
    QStringList failing;
    // Counts every try, including the refused ones, so an unwanted retry is noticed even when the
    // outcome is the same.
    int attempts;
    const char* connectedAt;  // null: no media
    const char* toast;        // null: none
};

// The message lists the addresses in the order they were tried, joined by " / ". With both ports
// refused it names 7443 and then 7880; a refused encrypted address stands alone, since it has no
// fallback.
const ConnectCase kConnectCases[] = {
    {"the address answers", "ws://media.test:7443", {}, 1, "ws://media.test:7443", nullptr},
    {"the fallback answers", "ws://media.test:7443", {"ws://media.test:7443"}, 2,
     "ws://media.test:7880", nullptr},
    {"both fail", "ws://media.test:7443", {"ws://media.test:7443", "ws://media.test:7880"}, 2,
     nullptr, "<media failed: ws://media.test:7443 / ws://media.test:7880>"},
    {"no fallback on the default port", "ws://media.test:7880", {"ws://media.test:7880"}, 1,
     nullptr, "<media failed: ws://media.test:7880>"},
    {"encrypted fails without a plain retry", "wss://media.test:7443", {"wss://media.test:7443"},
     1, nullptr, "<media failed: wss://media.test:7443>"},
};

class MeetingRoomConnectTable : public MeetingRoomMediaTest,
                                public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(MeetingRoomConnectTable, ConnectsOrJoinsWithoutMedia) {
    const ConnectCase& c = GetParam();
    // Set before joining, as the connection is attempted during the join.
    for (const QString& url : c.failing) hub_->setConnectFailure(url, QStringLiteral("refused"));
    joined(replyAt(QString::fromUtf8(c.url)));
    EXPECT_EQ(hub_->connectAttempts(), c.attempts);
    // Holds for every row: losing the media does not undo the join, it only leaves the state
    // without a room.
    EXPECT_EQ(state().status, RoomStatus::connected);
    if (c.connectedAt) {
        ASSERT_TRUE(state().room);
        EXPECT_TRUE(state().room->isConnected());
        EXPECT_EQ(hub_->lastConnectUrl(), QString::fromUtf8(c.connectedAt));
    } else {
        EXPECT_FALSE(state().room);
    }
    if (!c.toast) {
        EXPECT_FALSE(state().error);
        return;
    }
    EXPECT_EQ(state().error, QString::fromUtf8(c.toast));
    // The message is still there at 5.9 seconds and gone at 6.1, which pins its lifetime to about
    // six seconds without depending on the exact tick.
    clock_->advance(5900ms);
    settle(2);
    EXPECT_EQ(state().error, QString::fromUtf8(c.toast));
    clock_->advance(200ms);
    settle(2);
    EXPECT_FALSE(state().error);
}

INSTANTIATE_TEST_SUITE_P(Connects, MeetingRoomConnectTable, ::testing::ValuesIn(kConnectCases),
                         [](const auto& info) { return std::to_string(info.index); });

// Makes both addresses fail with the token inside the error text, so the first failure and the
// fallback's are each checked for logging it.
TEST_F(MeetingRoomMediaTest, TheTokenIsNeverLogged) {
    JoinMeetingResult reply = replyAt(QStringLiteral("ws://media.test:7443"));
    const QString token = reply.livekitToken;
    // A client that quotes the address it tried with the token in it.
    hub_->setConnectFailure(QStringLiteral("ws://media.test:7443"),
                            QStringLiteral("refused ws://media.test:7443/rtc?access_token=") + token);
    hub_->setConnectFailure(QStringLiteral("ws://media.test:7880"), QStringLiteral("bad ") + token);
    QStringList log;
    // Set before the handler is installed and cleared after the previous one is back, so the
    // handler never uses a pointer to a list that is gone.
    gLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    joined(reply);
    qInstallMessageHandler(previous);
    gLog = nullptr;
    // Without a single logged line the loop below would pass without checking anything.
    ASSERT_FALSE(log.isEmpty());
    for (const QString& line : log) EXPECT_FALSE(line.contains(token)) << line.toStdString();
}

TEST_F(MeetingRoomMediaTest, TheRoomPublishesVideoWithTheMeetingsOptions) {
    joined();
    ASSERT_TRUE(state().room);
    const auto options = state().room->options().defaultVideoPublishOptions;
    EXPECT_EQ(options.codec, engine::media::VideoCodec::VP8);
    EXPECT_TRUE(options.simulcast);
    // The encoding is optional, so its presence is asserted before the two limits are read through
    // it.
    ASSERT_TRUE(options.screenShareEncoding);
    EXPECT_EQ(options.screenShareEncoding->maxFramerate, 5);
    EXPECT_EQ(options.screenShareEncoding->maxBitrate, 700'000);
    EXPECT_TRUE(options.backupCodec.enabled);
    EXPECT_TRUE(options.backupCodec.simulcast);
}

// The page closes while the connection is held. When the connection is released afterwards, its
// late success must not leave this member in the media room.
TEST_F(MeetingRoomMediaTest, ClosingWhileConnectingLeavesNoRoomConnected) {
    hub_->holdConnects(true);
    remote_->join.value = joinReply();
    open();
    close();
    hub_->releaseHeldConnects();
    settle();
    EXPECT_TRUE(hub_->participantIdentities(QLatin1String(kMediaRoom)).isEmpty());
}

TEST_F(MeetingRoomMediaTest, MembersAndTracksRaiseTheRoomVersion) {
    joined();
    // Joining may raise the version by itself, so the test asks only for growth from here and not
    // for an exact number.
    const int before = state().roomVersion;
    auto peer = other();
    await(peer->localParticipant()->setCameraEnabled(true));
    settle(3);
    EXPECT_GT(state().roomVersion, before);
    EXPECT_EQ(state().room->remoteParticipants().size(), 1);
}

// Follows the heartbeat count n: another's speech leaves it at n, this member's start makes it n +
// 1, and a mere change of order keeps it there because the member was already speaking.
TEST_F(MeetingRoomMediaTest, SpeakersFollowTheRoomAndTheOwnStartForcesOneHeartbeat) {
    joined();
    auto peer = other();
    const auto beats = [&] { return socket_->sentOf("meeting.speaking_heartbeat").size(); };
    const auto start = beats();
    // "guest" carries no user id and is therefore left out of the speaking list, which holds just
    // 2.
    hub_->setActiveSpeakers(QLatin1String(kMediaRoom), {"u-2", "guest"});
    settle(3);
    EXPECT_EQ(state().speakingUserIds, (QList<qint64>{2}));
    EXPECT_EQ(beats(), start);

    hub_->setActiveSpeakers(QLatin1String(kMediaRoom), {"u-1", "u-2"});
    settle(3);
    EXPECT_EQ(state().speakingUserIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(beats(), start + 1);
    hub_->setActiveSpeakers(QLatin1String(kMediaRoom), {"u-2", "u-1"});
    settle(3);
    EXPECT_EQ(beats(), start + 1);

    hub_->setActiveSpeakers(QLatin1String(kMediaRoom), {});
    settle(3);
    EXPECT_TRUE(state().speakingUserIds.isEmpty());
}

TEST_F(MeetingRoomMediaTest, AnothersScreenShareIsDetectedAndEnds) {
    joined();
    auto peer = other();
    // The state keeps the sharer as the identity text "u-2", not as a number like the speaking
    // ids, and clears it when the share ends.
    await(peer->localParticipant()->setScreenShareEnabled(true));
    settle(3);
    EXPECT_TRUE(state().hasRemoteScreenShare);
    EXPECT_EQ(state().screenShareUserId, QStringLiteral("u-2"));
    EXPECT_FALSE(state().isScreenSharing);

    await(peer->localParticipant()->setScreenShareEnabled(false));
    settle(3);
    EXPECT_FALSE(state().hasRemoteScreenShare);
    EXPECT_FALSE(state().screenShareUserId);
}

TEST_F(MeetingRoomMediaTest, AScreenShareDuringTheLiveViewIsNotReceived) {
    MeetingRoomNotifier& r = joined();
    // Switched on before the share is published, so the room has to decide about a track that
    // arrives while the live view is active.
    r.videoSubscriptions().setHlsViewActive(true, state().room.get());
    auto peer = other();
    await(peer->localParticipant()->setScreenShareEnabled(true));
    settle(3);
    EXPECT_FALSE(state().hasRemoteScreenShare);
    const auto remote = state().room->remoteParticipants().first();
    const auto share = remote->publicationBySource(TrackSource::ScreenShare);
    // The publication has to exist for the missing track to mean that it was not received, and not
    // that nothing was shared.
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->track());
}

TEST_F(MeetingRoomMediaTest, TheOwnScreenShareIsDetected) {
    joined();
    await(state().room->localParticipant()->setScreenShareEnabled(true));
    settle(3);
    EXPECT_TRUE(state().isScreenSharing);
    EXPECT_FALSE(state().hasRemoteScreenShare);
}

// Camera, screen share and capture source are all video of the same participant, so turning the
// camera off has to pick its track by source and not by kind.
TEST_F(MeetingRoomMediaTest, TurningTheCameraOffStopsOnlyTheCamera) {
    MeetingRoomNotifier& r = joined();
    await(r.toggleCam());
    ASSERT_TRUE(state().camEnabled);
    const auto local = state().room->localParticipant();
    await(local->setScreenShareEnabled(true));
    await(r.enableMonitor(ownSource(5, QString())));
    settle(3);
    // Keeps the publication found before the change, so that the later checks are about this very
    // track and not one published anew.
    const auto monitor = ownPublication(QStringLiteral("monitor_source_ch_5_cam-5"));
    ASSERT_TRUE(monitor);

    await(r.toggleCam());
    settle(3);
    EXPECT_FALSE(state().camEnabled);
    EXPECT_FALSE(local->isCameraEnabled());
    const auto share = local->publicationBySource(TrackSource::ScreenShare);
    ASSERT_TRUE(share && share->track());
    // Muted and stopped are checked apart: a share can stay published while it sends nothing or
    // while its capture has ended.
    EXPECT_FALSE(share->isMuted());
    EXPECT_FALSE(std::static_pointer_cast<engine::media::LocalVideoTrack>(share->track())->isStopped());
    ASSERT_TRUE(monitor->track());
    EXPECT_FALSE(std::static_pointer_cast<engine::media::LocalVideoTrack>(monitor->track())->isStopped());
    EXPECT_TRUE(state().isScreenSharing);
}

// ---- Monitor sources and the default capture endpoint ---------------------------------------------

TEST_F(MeetingRoomMediaTest, AMonitorSourceIsPublishedUnderItsNamesAndTakenOut) {
    // Channel 5 on device cam-5 gives two publications, one for video and one with "audio" in its
    // name. Both have to appear and go together with the switch of the default input.
    MeetingRoomNotifier& r = joined();
    await(r.enableMonitor(ownSource(5)));
    settle(3);
    EXPECT_TRUE(r.isMonitorEnabled(5));
    EXPECT_TRUE(ownPublication(QStringLiteral("monitor_source_ch_5_cam-5")));
    EXPECT_TRUE(ownPublication(QStringLiteral("monitor_source_audio_ch_5_cam-5")));
    EXPECT_EQ(endpoints_->current, QStringLiteral("M"));
    // Written down before the change, for a run that ends without restoring it.
    EXPECT_EQ(prefs_->getString(MonitorInputGuard::kSavedInputKey), QStringLiteral("D"));

    await(r.disableMonitor(5));
    settle(3);
    EXPECT_FALSE(r.isMonitorEnabled(5));
    EXPECT_FALSE(ownPublication(QStringLiteral("monitor_source_ch_5_cam-5")));
    EXPECT_FALSE(ownPublication(QStringLiteral("monitor_source_audio_ch_5_cam-5")));
    EXPECT_EQ(endpoints_->current, QStringLiteral("D"));
    // The keys have to go once the input is back, or the next start would take them for leftovers
    // of an ended run.
    EXPECT_FALSE(prefs_->contains(MonitorInputGuard::kSavedInputKey));
    EXPECT_FALSE(prefs_->contains(MonitorInputGuard::kMadeInputsKey));
}

TEST_F(MeetingRoomMediaTest, AnUnpluggedCaptureDeviceIsTakenOutAndNoLongerRegistered) {
    MeetingRoomNotifier& r = joined();
    await(r.enableMonitor(ownSource(5)));
    await(r.enableMonitor(ownSource(6)));
    settle(3);
    ASSERT_TRUE(ownPublication(QStringLiteral("monitor_source_ch_5_cam-5")));
    // Called through this because the new variable has the same name and hides the method.
    const auto other = this->other();
    // Forgets the two messages from switching the sources on, so that the single one counted below
    // comes from the unplugging.
    socket_->sent.clear();

    using engine::media::MediaDeviceKind;
    // A list without cam-5 is how the hub shows the unplugging; nobody calls disableMonitor()
    // here.
    hub_->setDevices({{"cam-0", "Camera", MediaDeviceKind::VideoInput},
                      {"cam-6", "Capture 6", MediaDeviceKind::VideoInput},
                      {"mic-0", "Microphone", MediaDeviceKind::AudioInput}});
    settle(5);
    EXPECT_FALSE(r.isMonitorEnabled(5));
    EXPECT_TRUE(r.isMonitorEnabled(6));
    EXPECT_FALSE(ownPublication(QStringLiteral("monitor_source_ch_5_cam-5")));
    EXPECT_FALSE(ownPublication(QStringLiteral("monitor_source_audio_ch_5_cam-5")));
    EXPECT_TRUE(ownPublication(QStringLiteral("monitor_source_ch_6_cam-6")));
    // The others are told, and see it gone from the media room.
    const auto toggles = socket_->sentOf("meeting.monitor_toggle");
    ASSERT_EQ(toggles.size(), 1);
    EXPECT_EQ(toggles[0].data.value("channel_id").toInteger(), 5);
    EXPECT_FALSE(toggles[0].data.value("enable").toBool());
    // Looks from the other member's room, which shows that the tracks left the media server and
    // not just this side's list.
    const auto owner = other->remoteParticipant(QStringLiteral("u-%1").arg(kMe));
    ASSERT_TRUE(owner);
    for (const auto& publication : owner->remoteTrackPublications())
        EXPECT_FALSE(publication->name().contains(QStringLiteral("_ch_5_")));
    // The reporter is given the cameras only: the microphone is still plugged in but does not
    // appear.
    EXPECT_EQ(FakeDeviceReporter::present, (QStringList{"cam-0", "cam-6"}));
}

TEST_F(MeetingRoomMediaTest, ADeviceUnpluggedBeforeTheJoinIsNotInTheFirstReport) {
    using engine::media::MediaDeviceKind;
    // Replaces the list from SetUp() before joining, so a report built from an older list would
    // still name cam-5.
    hub_->setDevices({{"cam-0", "Camera", MediaDeviceKind::VideoInput},
                      {"mic-0", "Microphone", MediaDeviceKind::AudioInput}});
    joined();
    settle(3);
    ASSERT_EQ(FakeDeviceReporter::presentAtReports.size(), 1);
    EXPECT_EQ(FakeDeviceReporter::presentAtReports[0], QStringList{"cam-0"});
}

// Two listings overlap and are answered in reverse order. Taking whichever answer came last would
// leave only cam-0, although cam-5 is plugged in again.
TEST_F(MeetingRoomMediaTest, TheReporterKeepsTheNewestDeviceListingWhicheverFinishesLast) {
    joined();
    settle(3);
    using engine::media::MediaDeviceKind;
    // Each change of devices now starts a listing that stays open, which gives the two held ones
    // asserted below.
    hub_->holdDeviceListings(true);
    // Unplugged and plugged in again at once; the older listing answers last.
    hub_->setDevices({{"cam-0", "Camera", MediaDeviceKind::VideoInput}});
    hub_->setDevices({{"cam-0", "Camera", MediaDeviceKind::VideoInput},
                      {"cam-5", "Capture 5", MediaDeviceKind::VideoInput}});
    ASSERT_EQ(hub_->heldDeviceListings(), 2);
    // The newer listing, at index 1, is answered first; the outdated one follows and has to be
    // ignored.
    hub_->releaseDeviceListing(1);
    hub_->releaseDeviceListing(0);
    settle(3);
    EXPECT_EQ(FakeDeviceReporter::present, (QStringList{"cam-0", "cam-5"}));
}

// Both sources are in the meeting's list, but only channel 5 has a published track, and that is
// what counts as on. Being on still does not mean being received.
TEST_F(MeetingRoomMediaTest, ALateJoinerListsTheSourcesOnAndReceivesOnlyWhatATileShows) {
    // Another member's capture device sends before this member joins; a second one is attached
    // to the meeting but not on.
    const auto owner = other();
    // ownSource() fills in this member as the owner, so the owner is changed for both sources.
    CameraPlayItem on = ownSource(5);
    on.ownerUserId = kOther;
    CameraPlayItem off = ownSource(6);
    off.ownerUserId = kOther;
    auto track = await(hub_->createCameraTrack(meeting_media::monitorCameraOptions(on.localDeviceId)));
    // Published with the same options helper the meeting code provides, so that the track carries
    // the name from which channel 5 is recognised.
    await(owner->localParticipant()->publishVideoTrack(
        track, meeting_media::monitorVideoPublishOptions(on.channelId, on.localDeviceId)));
    remote_->cameraList.value = {on, off};

    MeetingRoomNotifier& r = joined();
    settle(5);
    EXPECT_TRUE(r.isMonitorEnabled(5));
    EXPECT_FALSE(r.isMonitorEnabled(6));
    const auto remote = state().room->remoteParticipant(QStringLiteral("u-%1").arg(kOther));
    ASSERT_TRUE(remote);
    std::shared_ptr<engine::media::RemoteTrackPublication> source;
    for (const auto& publication : remote->remoteTrackPublications())
        if (publication->name() == QStringLiteral("monitor_source_ch_5_cam-5")) source = publication;
    ASSERT_TRUE(source);
    // Not received until a tile asks for it.
    EXPECT_FALSE(source->track());
    // Stands in for a tile asking for the picture; until then the publication is known but brings
    // no track.
    source->setSubscribed(true);
    settle(3);
    EXPECT_TRUE(source->track());
}

// A busy camera makes the whole enable throw. Afterwards the source must not count as on, and the
// default input has to be the one from before.
TEST_F(MeetingRoomMediaTest, AVideoThatCannotBePublishedFailsTheEnable) {
    MeetingRoomNotifier& r = joined();
    hub_->setCaptureFailure(QStringLiteral("cam-5"), QStringLiteral("busy"));
    EXPECT_ANY_THROW(await(r.enableMonitor(ownSource(5))));
    EXPECT_FALSE(r.isMonitorEnabled(5));
    EXPECT_EQ(endpoints_->current, QStringLiteral("D"));
}

TEST_F(MeetingRoomMediaTest, ADefaultTheUserChoseMeanwhileStays) {
    MeetingRoomNotifier& r = joined();
    await(r.enableMonitor(ownSource(5)));
    // Plays the user choosing another input while the source is on. The input is given back only
    // if it is still the one the source had set, so this choice survives the stop.
    endpoints_->current = QStringLiteral("E");
    await(r.disableMonitor(5));
    EXPECT_EQ(endpoints_->current, QStringLiteral("E"));
}

// The default goes from D to M1 and then to M2. Stopping channel 5 changes nothing because channel
// 6 is still on; stopping that one brings back D, the input before the first switch, and not M1.
TEST_F(MeetingRoomMediaTest, TheFirstDefaultComesBackWithTheLastSource) {
    MeetingRoomNotifier& r = joined();
    await(r.enableMonitor(ownSource(5, QStringLiteral("M1"))));
    await(r.enableMonitor(ownSource(6, QStringLiteral("M2"))));
    EXPECT_EQ(endpoints_->current, QStringLiteral("M2"));
    await(r.disableMonitor(5));
    EXPECT_EQ(endpoints_->current, QStringLiteral("M2"));
    await(r.disableMonitor(6));
    EXPECT_EQ(endpoints_->current, QStringLiteral("D"));
}

struct ExitCase {
    const char* name;
    bool host;
    // Takes the base class because the table's own class is declared only further down; the rows
    // that need more cast to it.
    std::function<void(MeetingRoomMediaTest&, MeetingRoomNotifier&)> leave;
};

// Opens the fixture's protected helpers to the functions in the table, which are not members and
// could not call them otherwise.
class MeetingRoomExitTable : public MeetingRoomMediaTest,
                             public ::testing::WithParamInterface<ExitCase> {
public:
    using MeetingRoomMediaTest::close;
    void pushEvent(const QString& event) { push(event); }
    engine::media::FakeMediaHub& hub() { return *hub_; }
};

// The casts hold because the functions are called only from the test of MeetingRoomExitTable,
// which passes itself. The rows cover leaving by the member's own action, by a server event, by
// losing the media room and by closing the page.
const ExitCase kExitCases[] = {
    {"leave", false, [](auto&, MeetingRoomNotifier& r) { await(r.leave()); }},
    {"end", true, [](auto&, MeetingRoomNotifier& r) { await(r.endMeeting()); }},
    {"kicked", false, [](MeetingRoomMediaTest& t, auto&) {
         static_cast<MeetingRoomExitTable&>(t).pushEvent(QStringLiteral("meeting.kicked"));
     }},
    {"ended by the server", false, [](MeetingRoomMediaTest& t, auto&) {
         static_cast<MeetingRoomExitTable&>(t).pushEvent(QStringLiteral("meeting.ended"));
     }},
    {"media room lost", false, [](MeetingRoomMediaTest& t, auto&) {
         static_cast<MeetingRoomExitTable&>(t).hub().disconnectParticipant(
             QLatin1String(MeetingRoomFixture::kMediaRoom), QStringLiteral("u-1"));
     }},
    {"page closed", false,
     [](MeetingRoomMediaTest& t, auto&) { static_cast<MeetingRoomExitTable&>(t).close(); }},
};

TEST_P(MeetingRoomExitTable, TheDefaultCaptureEndpointComesBack) {
    const ExitCase& c = GetParam();
    // Both answers are prepared for every row, though only leaving and ending ask for one.
    remote_->leave.value = true;
    remote_->forceEnd.value = true;
    MeetingRoomNotifier& r =
        joined(c.host ? joinReply(meeting_role::kHost, kMe) : joinReply(meeting_role::kSpeaker));
    await(r.enableMonitor(ownSource(5)));
    // Proves that the input was switched, since finding D at the end would otherwise say nothing
    // about the exit.
    ASSERT_EQ(endpoints_->current, QStringLiteral("M"));
    c.leave(*this, r);
    settle();
    EXPECT_EQ(endpoints_->current, QStringLiteral("D"));
    EXPECT_FALSE(prefs_->contains(MonitorInputGuard::kMadeInputsKey));
}

INSTANTIATE_TEST_SUITE_P(ExitPaths, MeetingRoomExitTable, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name) == "leave"
                                                           ? std::string("leave")
                                                           : std::to_string(info.index); });

// The guard goes out of scope without restoring, as at the end of a run, and only the stored
// preferences know the earlier input. Restoring from them brings back D and clears the keys, so a
// second restore leaves a newer choice alone.
TEST(MonitorInputGuardTest, ADefaultLeftByAnEndedRunIsRestoredAtStart) {
    auto endpoints = std::make_shared<FakeAudioEndpoints>();
    auto prefs = engine::PreferenceStore::inMemory();
    {
        // The guard shares the store with the later restore, which is how the saved input outlives
        // it.
        MonitorInputGuard guard(endpoints->endpoints(), prefs);
        await(guard.switchTo(QStringLiteral("M")));
        // The run ends here without restoring.
    }
    ASSERT_EQ(endpoints->current, QStringLiteral("M"));
    await(MonitorInputGuard::restoreLeftOver(endpoints->endpoints(), prefs));
    EXPECT_EQ(endpoints->current, QStringLiteral("D"));
    EXPECT_FALSE(prefs->contains(MonitorInputGuard::kSavedInputKey));
    EXPECT_FALSE(prefs->contains(MonitorInputGuard::kMadeInputsKey));
    // Nothing left: nothing is touched.
    endpoints->current = QStringLiteral("E");
    await(MonitorInputGuard::restoreLeftOver(endpoints->endpoints(), prefs));
    EXPECT_EQ(endpoints->current, QStringLiteral("E"));
}

TEST(MonitorInputGuardTest, AnUnreadableDefaultIsNeverOverwrittenOnRestore) {
    auto endpoints = std::make_shared<FakeAudioEndpoints>();
    // With the current input unreadable there is nothing to go back to. The switch still takes
    // place, and restore() then leaves M in force instead of writing an unknown value.
    endpoints->readFails = true;
    MonitorInputGuard guard(endpoints->endpoints(), engine::PreferenceStore::inMemory());
    await(guard.switchTo(QStringLiteral("M")));
    endpoints->readFails = false;
    await(guard.restore());
    EXPECT_EQ(endpoints->current, QStringLiteral("M"));
    EXPECT_FALSE(guard.hasSwitched());
}

// ---- The viewer's live stream -----------------------------------------------------------------

struct HlsCase {
    const char* name;
    // No value and an empty text are separate rows because both have to count as no address.
    std::optional<QString> answer;
    bool fails;
};

// Three kinds of failure that have to follow one and the same retry schedule.
const HlsCase kHlsCases[] = {
    {"no address", std::nullopt, false},
    {"an empty address", QString(), false},
    {"the request fails", std::nullopt, true},
};

class MeetingRoomHlsTable : public MeetingRoomMediaTest,
                            public ::testing::WithParamInterface<HlsCase> {};

// The first try comes with the join, the second at 3 seconds and the third at 6, after which the
// stream is given up. Ten more seconds bring no fourth.
TEST_P(MeetingRoomHlsTable, ThreeTriesThreeSecondsApartThenTheGrid) {
    const HlsCase& c = GetParam();
    remote_->hls.value = c.answer;
    if (c.fails) remote_->hls.failure = std::make_exception_ptr(std::runtime_error("down"));
    joined(joinReply(meeting_role::kViewer));
    EXPECT_EQ(remote_->hls.calls, 1);
    EXPECT_FALSE(state().hlsUnavailable);
    // Stops just short of the interval, so a retry that comes early is caught; the next 100 ms
    // complete the three seconds.
    clock_->advance(2900ms);
    settle(2);
    EXPECT_EQ(remote_->hls.calls, 1);
    clock_->advance(100ms);
    settle(2);
    EXPECT_EQ(remote_->hls.calls, 2);
    clock_->advance(3000ms);
    settle(2);
    EXPECT_EQ(remote_->hls.calls, 3);
    EXPECT_TRUE(state().hlsUnavailable);
    EXPECT_FALSE(state().hlsUrl);
    clock_->advance(10s);
    settle(2);
    EXPECT_EQ(remote_->hls.calls, 3);
}

INSTANTIATE_TEST_SUITE_P(Replies, MeetingRoomHlsTable, ::testing::ValuesIn(kHlsCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(MeetingRoomMediaTest, AnAddressOnTheSecondTryTurnsTheLiveViewOnAndPromotionOff) {
    MeetingRoomNotifier& r = joined(joinReply(meeting_role::kViewer));
    // Set after the join, whose first try has already come back without an address, so the retry
    // is the one that finds it.
    remote_->hls.value = QStringLiteral("https://live.test/7.m3u8");
    clock_->advance(3s);
    settle(2);
    EXPECT_EQ(remote_->hls.calls, 2);
    EXPECT_EQ(state().hlsUrl, QStringLiteral("https://live.test/7.m3u8"));
    EXPECT_TRUE(r.videoSubscriptions().hlsViewActive());

    push(QStringLiteral("meeting.role_changed"), {{"user_id", kMe}, {"new_role", meeting_role::kSpeaker}});
    settle(2);
    EXPECT_FALSE(state().hlsUrl);
    // The subscriptions have to leave the live view together with the address, or a promoted
    // speaker would go on without the room's video.
    EXPECT_FALSE(r.videoSubscriptions().hlsViewActive());
}

TEST_F(MeetingRoomMediaTest, APromotionEndsAFetchStillRetrying) {
    joined(joinReply(meeting_role::kViewer));
    push(QStringLiteral("meeting.role_changed"), {{"user_id", kMe}, {"new_role", meeting_role::kSpeaker}});
    settle(2);
    // An address is ready only after the promotion, so a retry that was still running would pick
    // it up and show itself.
    remote_->hls.value = QStringLiteral("https://live.test/7.m3u8");
    clock_->advance(10s);
    settle(2);
    EXPECT_EQ(remote_->hls.calls, 1);
    EXPECT_FALSE(state().hlsUrl);
    // The fetch was called off and did not run out of tries, so the stream is not marked as
    // unavailable.
    EXPECT_FALSE(state().hlsUnavailable);
}

}  // namespace meeting_room_media_test
}  // namespace app::testing
