/*
 * Exercises publishing, subscribing, capturing and rendering of tracks through the fake hub.
 * Typically alice publishes, bob's log and his remote publication show what reached him, and the
 * local publication shows the state on her side. Refusals and capture errors are injected through
 * the hub, keyed by participant and track name or by device id. The tables run one scenario over
 * several cases and have their clients leave between them, because the identities are reused.
 */
#include "fake_room_fixture.h"

#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/local_audio_track.h"
#include "engine/media/media_error.h"
#include "engine/media/video_view.h"

#include <QSignalSpy>
#include <functional>

using namespace engine::media;
using testing_support::await;

class FakeRoomMediaTest : public FakeRoomFixture {};

TEST_F(FakeRoomMediaTest, PublishedCameraIsAnnouncedThenSubscribed) {
    Client alice = join("alice");
    Client bob = join("bob");

    auto pub = await(alice.local().setCameraEnabled(true));

    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->source(), TrackSource::Camera);
    EXPECT_TRUE(alice.local().isCameraEnabled());
    EXPECT_EQ(alice.log->matching("localTrack"), QStringList{"localTrackPublished:camera"});
    EXPECT_EQ(bob.log->matching("track"), (QStringList{"trackPublished:alice:camera", "trackSubscribed:alice:camera"}));
    auto seen = remotePub(bob, "alice", "camera");
    ASSERT_NE(seen, nullptr);
    // Both sides have to agree on the sid, since it is what identifies the track across the room.
    EXPECT_EQ(seen->sid(), pub->sid());
    EXPECT_EQ(seen->kind(), TrackKind::Video);
    EXPECT_TRUE(seen->isSubscribed());
    EXPECT_TRUE(seen->isSimulcasted());
    EXPECT_EQ(seen->dimensions(), QSize(1280, 720));
    EXPECT_NE(seen->videoTrack(), nullptr);

    // Someone who arrives later finds the track and receives it after the join.
    Client carol = join("carol");
    // A track published before the join comes with the participant list, so only its subscription
    // is an event for carol.
    EXPECT_TRUE(carol.log->matching("trackPublished").isEmpty());
    EXPECT_EQ(carol.log->events().last(), "trackSubscribed:alice:camera");
    EXPECT_TRUE(remotePub(carol, "alice", "camera")->isSubscribed());
}

TEST_F(FakeRoomMediaTest, ExplicitSubscriptionsChangeOnlyWhatDiffers) {
    Client alice = join("alice");
    ConnectOptions manual;
    // With automatic subscription off, a publication is visible but its track is not received
    // until the test asks.
    manual.autoSubscribe = false;
    Client bob = join("bob", manual);
    await(alice.local().setMicrophoneEnabled(true));

    auto mic = remotePub(bob, "alice", "microphone");
    ASSERT_NE(mic, nullptr);
    EXPECT_FALSE(mic->isSubscribed());
    EXPECT_EQ(mic->kind(), TrackKind::Audio);

    mic->setSubscribed(true);
    // The repeated call must change nothing: the four calls leave one subscribed and one
    // unsubscribed event in the log.
    mic->setSubscribed(true);
    EXPECT_TRUE(mic->isSubscribed());
    mic->setSubscribed(false);
    mic->setSubscribed(false);
    EXPECT_FALSE(mic->isSubscribed());
    EXPECT_EQ(bob.log->matching("track"), (QStringList{"trackPublished:alice:microphone",
                                                       "trackSubscribed:alice:microphone",
                                                       "trackUnsubscribed:alice:microphone"}));
}

TEST_F(FakeRoomMediaTest, HandlersThatSubscribeRunAfterTheEventTheyHandle) {
    Client alice = join("alice");
    ConnectOptions manual;
    manual.autoSubscribe = false;
    Client bob = join("bob", manual);
    QStringList order;
    // Subscribing inside the handler is the case under test. If the subscription were delivered
    // from within setSubscribed(), "subscribed" would come before "asked".
    QObject::connect(bob.room.get(), &MediaRoom::trackPublished, bob.room.get(),
                     [&](std::shared_ptr<RemoteTrackPublication> pub) {
                         order << "published";
                         pub->setSubscribed(true);
                         order << "asked";
                     });
    QObject::connect(bob.room.get(), &MediaRoom::trackSubscribed, bob.room.get(), [&] { order << "subscribed"; });

    await(alice.local().setScreenShareEnabled(true));

    EXPECT_EQ(order, (QStringList{"published", "asked", "subscribed"}));
}

TEST_F(FakeRoomMediaTest, InjectedSubscriptionFailureIsReported) {
    Client alice = join("alice");
    // Set before either the join or the publication, so bob's automatic subscription is what runs
    // into it.
    hub.setSubscriptionFailure("bob", "camera", "no permission");
    Client bob = join("bob");

    auto pub = await(alice.local().setCameraEnabled(true));

    // The filter fits both trackSubscribed and trackSubscriptionFailed, so a single entry means
    // one refusal and no success.
    EXPECT_EQ(bob.log->matching("trackSub"),
              QStringList{QStringLiteral("trackSubscriptionFailed:alice:%1:no permission").arg(pub->sid())});
    EXPECT_FALSE(remotePub(bob, "alice", "camera")->isSubscribed());

    // Clearing the refusal alone does not bring the track; the request after it does.
    hub.setSubscriptionFailure("bob", "camera", {});
    remotePub(bob, "alice", "camera")->setSubscribed(true);
    EXPECT_TRUE(remotePub(bob, "alice", "camera")->isSubscribed());
}

TEST_F(FakeRoomMediaTest, AWantedTrackThatIsNotHereIsAskedForAgainAndAnUnpublishedOneNever) {
    // Every case starts with a share that bob wants but was refused. The act step changes the
    // circumstances, and received tells whether the track should then arrive.
    const struct {
        const char* what;
        // Leaves bob's view of alice's share without its track and asks for it again.
        std::function<void(FakeMediaHub&, Client& alice, Client& bob, RemoteTrackPublication& share)> act;
        bool received;
    } cases[] = {
        {"refused once",
         [](FakeMediaHub& hub, Client&, Client&, RemoteTrackPublication& share) {
             hub.setSubscriptionFailure("bob", "screen_share", {});
             share.setSubscribed(true);
         },
         true},
        {"chosen while the room reconnected",
         [](FakeMediaHub& hub, Client&, Client& bob, RemoteTrackPublication& share) {
             hub.setSubscriptionFailure("bob", "screen_share", {});
             // The choice is made while the room is between connections and ends at wanted, so it
             // has to take effect once the room is back. The handler refers to share, which the
             // loop keeps alive for the whole case.
             QObject::connect(bob.room.get(), &MediaRoom::reconnecting, bob.room.get(), [&share] {
                 share.setSubscribed(false);
                 share.setSubscribed(true);
             });
             hub.simulateReconnect(kRoom, "bob");
         },
         true},
        {"unpublished",
         [](FakeMediaHub& hub, Client& alice, Client&, RemoteTrackPublication& share) {
             // Lifted here as well, so that unpublishing is the one remaining reason for the track
             // not to arrive.
             hub.setSubscriptionFailure("bob", "screen_share", {});
             testing_support::await(alice.local().setScreenShareEnabled(false));
             share.setSubscribed(true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Client alice = join("alice");
        Client bob = join("bob");
        // Has to be in place before the share starts, because bob subscribes automatically as soon
        // as it is published.
        hub.setSubscriptionFailure("bob", "screen_share", "SE_TRACK_NOTFOUND");
        await(alice.local().setScreenShareEnabled(true));
        // Holding this pointer keeps the publication usable in the last case, after alice has
        // unpublished it.
        auto share = remotePub(bob, "alice", "screen_share");
        ASSERT_NE(share, nullptr);
        ASSERT_EQ(bob.log->matching("trackSubscriptionFailed").size(), 1);
        ASSERT_FALSE(share->isSubscribed());
        EXPECT_TRUE(share->isDesired()) << "a refused track stays wanted";

        c.act(hub, alice, bob, *share);

        EXPECT_EQ(share->isSubscribed(), c.received);
        EXPECT_EQ(bob.log->matching("trackSubscribed:alice:screen_share").size(), c.received ? 1 : 0);
        // Still just the first refusal: neither a successful retry nor asking for an unpublished
        // track reports a new failure.
        EXPECT_EQ(bob.log->matching("trackSubscriptionFailed").size(), 1);
        // Both leave before the next case joins under the same names; otherwise the new
        // connections would push out the old ones.
        await(bob.room->disconnect());
        await(alice.room->disconnect());
    }
}

TEST_F(FakeRoomMediaTest, SubscribersReceiveFramesAtTheLayerTheyAskFor) {
    Client alice = join("alice");
    Client bob = join("bob");
    auto pub = await(alice.local().setCameraEnabled(true));
    // The cast relies on the fake hub producing this track type for a camera; it gives access to
    // pushColorFrame(), which stands in for real capture.
    auto track = std::static_pointer_cast<FakeLocalVideoTrack>(pub->localVideoTrack());
    auto seen = remotePub(bob, "alice", "camera");
    // One view shows what bob receives and the other what alice captures, so a layer change must
    // affect the first and not the second.
    VideoView view(seen->videoTrack());
    VideoView preview(track);

    const struct {
        VideoQuality quality;
        QSize size;
    } layers[] = {{VideoQuality::High, {1280, 720}}, {VideoQuality::Low, {320, 180}}, {VideoQuality::Medium, {640, 360}}};
    for (const auto& layer : layers) {
        SCOPED_TRACE(videoQualityName(layer.quality).toStdString());
        seen->setVideoQuality(layer.quality);
        // One frame per layer, which makes the count of 3 after the loop.
        track->pushColorFrame(Qt::red);
        EXPECT_EQ(view.lastFrameSize(), layer.size);
        EXPECT_EQ(seen->videoQuality(), layer.quality);
    }
    EXPECT_EQ(view.framesReceived(), 3u);
    EXPECT_EQ(view.currentImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(preview.lastFrameSize(), QSize(1280, 720)) << "the local preview stays at the capture size";
    EXPECT_TRUE(preview.isMirrored());
    EXPECT_FALSE(view.isMirrored());

    // A muted camera sends nothing.
    await(alice.local().setCameraEnabled(false));
    // The frame is pushed straight into the muted track, so an unchanged count shows that muting
    // stops delivery.
    track->pushColorFrame(Qt::blue);
    EXPECT_EQ(view.framesReceived(), 3u);
}

TEST_F(FakeRoomMediaTest, TurningOffMutesMicrophoneAndCameraButUnpublishesTheScreen) {
    Client alice = join("alice");
    Client bob = join("bob");
    auto camera = await(alice.local().setCameraEnabled(true));
    auto mic = await(alice.local().setMicrophoneEnabled(true));
    await(alice.local().setScreenShareEnabled(true));
    // Leaves just the events of turning things off for the comparison below.
    bob.log->clear();

    // Turning the camera off keeps the publication and returns it, whereas turning off the screen
    // share removes it and returns null.
    EXPECT_EQ(await(alice.local().setCameraEnabled(false)), camera);
    await(alice.local().setMicrophoneEnabled(false));
    EXPECT_EQ(await(alice.local().setScreenShareEnabled(false)), nullptr);

    EXPECT_TRUE(camera->isMuted());
    EXPECT_TRUE(camera->localVideoTrack()->isStopped()) << "capture ends while muted";
    EXPECT_TRUE(mic->localAudioTrack()->isStopped());
    EXPECT_FALSE(alice.local().isCameraEnabled());
    EXPECT_EQ(alice.local().publicationBySource(TrackSource::ScreenShare), nullptr);
    // The mutes raise no unsubscribe event, so bob keeps both publications; only the screen goes
    // through the full removal.
    EXPECT_EQ(bob.log->events(), (QStringList{"trackMuted:alice:camera", "trackMuted:alice:microphone",
                                              "trackUnsubscribed:alice:screen_share",
                                              "trackUnpublished:alice:screen_share"}));
    EXPECT_TRUE(remotePub(bob, "alice", "camera")->isMuted());
    EXPECT_TRUE(remotePub(bob, "alice", "camera")->videoTrack()->isMuted());

    // On again: the same publication, capture restarted.
    EXPECT_EQ(await(alice.local().setCameraEnabled(true)), camera);
    // Muting had stopped the capture, so unmuting has to start it again on the same track.
    EXPECT_FALSE(camera->localVideoTrack()->isStopped());
    EXPECT_EQ(bob.log->events().last(), "trackUnmuted:alice:camera");
    EXPECT_TRUE(alice.log->contains("trackUnmuted:alice:camera"));
}

TEST_F(FakeRoomMediaTest, NamedTrackIsPublishedAndRemovedBySid) {
    Client alice = join("alice");
    Client bob = join("bob");
    CameraCaptureOptions capture;
    capture.deviceId = "fake-camera-0";
    // Created apart from any room, so the track exists before it has a publication to take a sid
    // from.
    auto track = await(hub.createCameraTrack(capture));
    VideoPublishOptions options;
    options.name = "monitor_source_ch_12_fake-camera-0";

    auto pub = await(alice.local().publishVideoTrack(track, options));
    EXPECT_EQ(pub->name(), "monitor_source_ch_12_fake-camera-0");
    EXPECT_EQ(track->sid(), pub->sid());
    EXPECT_EQ(alice.local().publicationByName(options.name), pub);
    EXPECT_TRUE(bob.log->contains("trackPublished:alice:monitor_source_ch_12_fake-camera-0"));
    // The track is already published, and a second publication of it is refused.
    EXPECT_THROW(await(alice.local().publishVideoTrack(track, options)), MediaError);

    await(alice.local().unpublishTrack(pub->sid()));
    // Unpublishing also ends the capture, so the caller has no separate stop to make.
    EXPECT_TRUE(track->isStopped());
    EXPECT_TRUE(alice.log->contains("localTrackUnpublished:monitor_source_ch_12_fake-camera-0"));
    EXPECT_EQ(remotePub(bob, "alice", options.name), nullptr);
    // The sid no longer names a publication, so a repeated removal is an error rather than a
    // silent no-op.
    EXPECT_THROW(await(alice.local().unpublishTrack(pub->sid())), MediaError);
}

TEST_F(FakeRoomMediaTest, DevicesAndCaptureFailures) {
    Client alice = join("alice");
    const auto devices = await(hub.devices());
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].kindName(), "videoinput");
    EXPECT_EQ(devices[2].kindName(), "audiooutput");

    QSignalSpy changed(&hub, &MediaEngine::devicesChanged);
    // Replaces the whole list, so from here on the one camera is all there is: no microphone and
    // no speaker.
    hub.setDevices({{"cam-b", "USB Camera", MediaDeviceKind::VideoInput}});
    EXPECT_EQ(changed.count(), 1);

    CameraCaptureOptions missing;
    // Names a device that is not in the new list; the call must fail rather than fall back to
    // cam-b.
    missing.deviceId = "cam-a";
    EXPECT_THROW(await(hub.createCameraTrack(missing)), MediaError);
    EXPECT_THROW(await(alice.local().setMicrophoneEnabled(true)), MediaError) << "no microphone is left";

    hub.setCaptureFailure("cam-b", "device busy");
    // Written as try and catch because the message is checked too, which EXPECT_THROW cannot do.
    try {
        await(alice.local().setCameraEnabled(true));
        ADD_FAILURE() << "a busy camera must fail";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.message(), "device busy");
    }
    // Neither the missing microphone nor the busy camera may leave a half-made publication behind.
    EXPECT_TRUE(alice.local().trackPublications().isEmpty());

    EXPECT_THROW(await(hub.setAudioOutputDevice("nowhere")), MediaError);
    const auto screens = await(hub.desktopSources({DesktopSourceKind::Screen}));
    ASSERT_EQ(screens.size(), 1);
    ScreenShareCaptureOptions share;
    share.sourceId = screens[0].id;
    EXPECT_EQ(await(hub.createScreenShareTrack(share))->captureFormat().width, 1920);
}

// Each source captures with the options its call is given, else with the room's defaults.
TEST_F(FakeRoomMediaTest, EnablingCapturesWithTheGivenOptionsElseTheRoomDefaults) {
    using Enable = std::function<QCoro::Task<std::shared_ptr<LocalTrackPublication>>(LocalParticipant&, bool given)>;
    // Each enable function passes its own options when given is true and nullopt otherwise, which
    // leaves the choice to the room's defaults.
    const struct {
        const char* what;
        Enable enable;
        QString device;  // what the given options name
    } cases[] = {
        {"camera",
         [](LocalParticipant& p, bool given) {
             CameraCaptureOptions o;
             o.deviceId = "fake-camera-0";
             // Camera and screen both ask for a width of 640, so the loop can check the format of
             // either with one number.
             o.format = {640, 360, 15};
             return p.setCameraEnabled(true, given ? std::optional(o) : std::nullopt);
         },
         "fake-camera-0"},
        {"microphone",
         [](LocalParticipant& p, bool given) {
             AudioCaptureOptions o;
             o.deviceId = "fake-mic-0";
             return p.setMicrophoneEnabled(true, given ? std::optional(o) : std::nullopt);
         },
         "fake-mic-0"},
        {"screen",
         [](LocalParticipant& p, bool given) {
             ScreenShareCaptureOptions o;
             o.sourceId = "screen:0";
             o.format = {640, 360, 5};
             return p.setScreenShareEnabled(true, given ? std::optional(o) : std::nullopt);
         },
         "screen:0"},
    };
    // The defaults name devices that do not exist, so a failure without options proves that the
    // defaults were used and not some available device.
    RoomOptions unplugged;
    unplugged.defaultCameraCaptureOptions.deviceId = "unplugged-camera";
    unplugged.defaultAudioCaptureOptions.deviceId = "unplugged-mic";
    unplugged.defaultScreenShareCaptureOptions.sourceId = "screen:9";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // join() takes no room options, so the client is made and connected by hand.
        Client alice = makeClient(unplugged);
        await(alice.room->connect(kUrl, hub.issueToken(kRoom, "alice")));

        EXPECT_THROW(await(c.enable(alice.local(), false)), MediaError) << "the defaults name no device";
        EXPECT_TRUE(alice.local().trackPublications().isEmpty());

        // The same participant succeeds after the failed attempt, now with the options from the
        // call overriding the defaults.
        auto pub = await(c.enable(alice.local(), true));
        ASSERT_NE(pub, nullptr);
        // A publication without a local video track is the microphone case, which has no picture
        // format to check.
        if (auto video = pub->localVideoTrack()) {
            EXPECT_EQ(video->deviceId(), c.device);
            EXPECT_EQ(video->captureFormat().width, 640);
        } else {
            ASSERT_NE(pub->localAudioTrack(), nullptr);
            EXPECT_EQ(pub->localAudioTrack()->captureOptions().deviceId, c.device);
        }
        await(alice.room->disconnect());
    }
}
