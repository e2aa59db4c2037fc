/*
 * Drives real clients against the test media server and checks the outcome in the client's event
 * log, in its objects and in what the server says it holds. Most tests join alice and bob, act on
 * one and wait for the effect on the other; the waits poll with a time limit, because signalling,
 * negotiation and media each run at their own pace. Tests that loop over cases set a room name for
 * each case before joining, which keeps the rounds apart on the shared server. The reconnect tests
 * close sockets or hold back joins and offers at the server to bring a client into an exact state
 * first.
 */
#include "livekit_fixture.h"

#include "engine/media/desktop_source.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_error.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

class LiveKitRoomTest : public LiveKitFixture {};

namespace {

// Linux lists each thread of the process as a directory here, with its name and a newline in comm,
// hence the trim. The kernel keeps only 15 characters of a thread name, so a longer one would
// never match. A thread that ends between the listing and the open is just not counted.
int threadsNamed(const QString& name) {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8()) ++count;
    }
    return count;
}

// Takes the track out and sets *ended once that ended, however it ended.
QCoro::Task<void> unpublishUntilEnded(LocalParticipant& local, QString sid, bool* ended) {
    // The coroutine runs at once up to its first wait and goes on after the caller's statement. It
    // owns its copy of sid, but local and ended must outlive it. A MediaError is as good an end as
    // success here.
    try {
        co_await local.unpublishTrack(sid, false);
    } catch (const MediaError&) {
    }
    *ended = true;
}

// Connects and sets *failed once the connect ended in a failure.
QCoro::Task<void> connectUntilEnded(MediaRoom& room, QString url, QString token, bool* ended, bool* failed) {
    // failed is written before ended, so a test that has waited for ended can read failed straight
    // away. The room and both flags must outlive the coroutine; url and token are its own copies.
    try {
        co_await room.connect(url, token);
    } catch (const MediaError&) {
        *failed = true;
    }
    *ended = true;
}

// The sid of the session the server holds for |identity| in |room|, empty when it holds none.
QString sidAtServer(const SfuProcess& sfu, const QString& room, const QString& identity) {
    // The room is a parameter here, unlike in the fixture's queries, so that a test can still ask
    // about a room after it has moved on to another.
    for (const auto& r : sfu.rooms().value("rooms").toArray()) {
        if (r.toObject().value("name").toString() != room) continue;
        for (const auto& p : r.toObject().value("participants").toArray())
            if (p.toObject().value("identity").toString() == identity) return p.toObject().value("sid").toString();
    }
    return {};
}

bool heldAtServer(const SfuProcess& sfu, const QString& room, const QString& identity) {
    return !sidAtServer(sfu, room, identity).isEmpty();
}

// The ways a program calls off a room that is still connecting.
const struct {
    const char* what;
    // disconnect() is started and not awaited: the call alone has to stop a connect that is still
    // pending.
    void (*callOff)(MediaRoom&);
} kCallOffs[] = {
    {"disposed", [](MediaRoom& r) { r.dispose(); }},
    {"left", [](MediaRoom& r) { [[maybe_unused]] auto leaving = r.disconnect(); }},
};

}  // namespace

TEST_F(LiveKitRoomTest, ClientsJoinAndSeeEachOther) {
    // The order matters for the checks: alice is there first and hears of bob by an event, while
    // bob must find her in the room as soon as his join is done, without a wait.
    auto alice = join("alice");
    auto bob = join("bob");

    EXPECT_TRUE(alice->log->waitFor("participantConnected:bob"));
    ASSERT_NE(bob->room->remoteParticipant("alice"), nullptr);
    EXPECT_EQ(bob->room->remoteParticipant("alice")->name(), "ALICE");
    EXPECT_EQ(alice->room->localParticipant()->identity(), "alice");
    EXPECT_EQ(alice->room->name(), room);
    EXPECT_TRUE(bob->room->isConnected());
}

TEST_F(LiveKitRoomTest, RefusedTokenFailsTheConnectWithTheServersReason) {
    auto client = makeClient();
    try {
        // The failure comes out of await as an exception, so reaching the next line means the
        // token was accepted.
        await(client->room->connect(sfu->url(), sfu->forgedToken(room, "mallory")));
        FAIL() << "a token signed with another secret must be refused";
    } catch (const MediaError& e) {
        EXPECT_TRUE(e.message().contains("invalid token")) << e.message().toStdString();
    }
    EXPECT_EQ(client->room->connectionState(), ConnectionState::Disconnected);
    // A room that was never connected does not report a disconnect; the exception is the only sign
    // of the failure.
    EXPECT_TRUE(client->log->matching("disconnected").isEmpty());
}

TEST_F(LiveKitRoomTest, SubscriberReceivesCameraFramesAndLowQualityDropsTheResolution) {
    auto alice = join("alice");
    auto bob = join("bob");
    auto published = await(alice->local().setCameraEnabled(true));
    ASSERT_NE(published, nullptr);
    EXPECT_TRUE(alice->log->contains("localTrackPublished:camera"));

    auto pub = waitForPublication(*bob, "alice", "camera");
    ASSERT_NE(pub, nullptr);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));
    EXPECT_EQ(pub->source(), TrackSource::Camera);
    EXPECT_TRUE(pub->isSimulcasted());
    FrameProbe probe;
    pub->videoTrack()->addSink(&probe);
    // The low layer is 320x180, so a width of 640 shows that a higher one is arriving. Without
    // this the later drop to 320x180 could pass with no change made.
    EXPECT_TRUE(waitUntil([&] { return probe.size.width() >= 640; }, std::chrono::seconds(10)))
        << "got " << probe.frames << " frames, last " << probe.size.width() << "x" << probe.size.height();

    pub->setVideoQuality(VideoQuality::Low);
    EXPECT_TRUE(waitUntil([&] { return probe.size == QSize(320, 180); }, std::chrono::seconds(10)))
        << "last " << probe.size.width() << "x" << probe.size.height();
    // The track holds a plain pointer to the probe, which is a local, so it has to be taken out
    // before the probe ends.
    pub->videoTrack()->removeSink(&probe);
}

TEST_F(LiveKitRoomTest, WithDynacastOnlyTheLayersSomeoneReceivesAreSent) {
    // The layers expected at the server when everything is wanted: three for the camera, two for
    // the screen share, in the sorted order layersAtServer returns.
    const struct {
        const char* name;
        TrackSource source;
        QStringList all;
    } cases[] = {
        {"camera", TrackSource::Camera, {"f", "h", "q"}},
        {"screen_share", TrackSource::ScreenShare, {"f", "q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room = QStringLiteral("room-dynacast-") + c.name;
        // The flag is read while a client is made, so only alice, the sender, gets dynacast. It is
        // reset before bob joins.
        dynacast = true;
        auto alice = join("alice");
        dynacast = false;
        auto bob = join("bob");
        if (c.source == TrackSource::Camera) await(alice->local().setCameraEnabled(true));
        else await(alice->local().setScreenShareEnabled(true));
        auto pub = waitForPublication(*bob, "alice", c.name);
        ASSERT_NE(pub, nullptr);
        ASSERT_TRUE(bob->log->waitFor(QStringLiteral("trackSubscribed:alice:") + c.name));
        // All layers must have been seen first; otherwise the cut to "q" below could be mistaken
        // for layers that had not started yet.
        ASSERT_TRUE(waitUntil([&] { return layersAtServer("alice", c.name) == c.all; }, std::chrono::seconds(10)))
            << layersAtServer("alice", c.name).join(',').toStdString();
        FrameProbe probe;
        pub->videoTrack()->addSink(&probe);

        pub->setVideoQuality(VideoQuality::Low);
        EXPECT_TRUE(waitUntil([&] { return layersAtServer("alice", c.name) == QStringList{"q"}; }, std::chrono::seconds(10)))
            << layersAtServer("alice", c.name).join(',').toStdString();
        // Counting starts after the switch, so frames of the higher layers do not help. With 40
        // frames seen by now, the wait ends at the 46th.
        const int framesAtLow = probe.frames;
        EXPECT_TRUE(waitUntil([&] { return probe.frames > framesAtLow + 5; }, std::chrono::seconds(10)))
            << "the low layer stopped too";

        pub->setVideoQuality(VideoQuality::High);
        // Only the top layer is asked for here; whether "h" comes back with it is left open.
        EXPECT_TRUE(waitUntil([&] { return layersAtServer("alice", c.name).contains("f"); }, std::chrono::seconds(10)));
        // The server having the layer is not enough: bob must get it too. A picture exactly 640
        // wide does not pass.
        EXPECT_TRUE(waitUntil([&] { return probe.size.width() > 640; }, std::chrono::seconds(10)))
            << "last " << probe.size.width() << "x" << probe.size.height();
        pub->videoTrack()->removeSink(&probe);

        // Bob is the only receiver, so once he lets go no layer has a taker and alice should send
        // none.
        pub->setSubscribed(false);
        EXPECT_TRUE(waitUntil([&] { return layersAtServer("alice", c.name).isEmpty(); }, std::chrono::seconds(10)))
            << layersAtServer("alice", c.name).join(',').toStdString();
    }
}

TEST_F(LiveKitRoomTest, DataGoesBothWaysWithTopicAndSender) {
    auto alice = join("alice");
    auto bob = join("bob");
    ASSERT_TRUE(alice->log->waitFor("participantConnected:bob"));

    // One message goes over the reliable channel and one over the lossy one, in opposite
    // directions, so both directions and both modes are covered. The await covers only the
    // sending; arrival is read from the other side's log.
    await(alice->local().publishData("{\"open\":true}", true, "wb-state"));
    await(bob->local().publishData("point", false, "wb-draw"));

    EXPECT_TRUE(bob->log->waitFor("data:alice:wb-state:{\"open\":true}"));
    EXPECT_TRUE(alice->log->waitFor("data:bob:wb-draw:point"));
    std::shared_ptr<RemoteParticipant> sender;
    // The log shows the sender only as text. This listener keeps the participant object the signal
    // carries, to check that it is given and is alice. It is connected after the first messages,
    // so only "again" can set it.
    QObject::connect(bob->room.get(), &MediaRoom::dataReceived, bob->room.get(),
                     [&](const QByteArray&, const QString&, std::shared_ptr<RemoteParticipant> p) { sender = p; });
    await(alice->local().publishData("again", true, "wb-clear"));
    ASSERT_TRUE(waitUntil([&] { return sender != nullptr; }));
    EXPECT_EQ(sender->identity(), "alice");
    EXPECT_TRUE(bob->log->matching("data:bob").isEmpty()) << "a sender does not hear itself";
}

TEST_F(LiveKitRoomTest, ActiveSpeakersFollowTheAudioLevels) {
    // Alice's microphone gives a tone and bob's gives silence, so only she may appear as a speaker
    // although both publish.
    auto alice = join("alice", true);
    auto bob = join("bob");
    await(alice->local().setMicrophoneEnabled(true));
    await(bob->local().setMicrophoneEnabled(true));
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:microphone"));

    EXPECT_TRUE(bob->log->waitFor("activeSpeakers:alice"));
    // The speaker is told about herself as well, and her local participant carries the same state.
    EXPECT_TRUE(alice->log->waitFor("activeSpeakers:alice"));
    EXPECT_TRUE(alice->room->localParticipant()->isSpeaking());
    for (const auto& e : bob->log->matching("activeSpeakers")) EXPECT_FALSE(e.contains("bob")) << "bob only sends silence";

    // A muted microphone sends nothing to speak with.
    await(alice->local().setMicrophoneEnabled(false));
    EXPECT_TRUE(bob->log->waitFor("trackMuted:alice:microphone"));
    // No name after the colon: an update in which nobody speaks any more.
    EXPECT_TRUE(bob->log->waitFor("activeSpeakers:"));
    await(alice->local().setMicrophoneEnabled(true));
    EXPECT_TRUE(bob->log->waitFor("trackUnmuted:alice:microphone"));
}

TEST_F(LiveKitRoomTest, ScreenShareIsSubscribedAndEndsWithUnpublish) {
    auto alice = join("alice");
    auto bob = join("bob");
    await(alice->local().setScreenShareEnabled(true));

    auto pub = waitForPublication(*bob, "alice", "screen_share");
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->source(), TrackSource::ScreenShare);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:screen_share"));
    FrameProbe probe;
    pub->videoTrack()->addSink(&probe);
    // One frame is enough, as only the flow matters here and not the size.
    EXPECT_TRUE(waitUntil([&] { return probe.frames > 0; }, std::chrono::seconds(10)));
    pub->videoTrack()->removeSink(&probe);

    await(alice->local().setScreenShareEnabled(false));
    EXPECT_TRUE(alice->log->waitFor("localTrackUnpublished:screen_share"));
    EXPECT_TRUE(bob->log->waitFor("trackUnpublished:alice:screen_share"));
    // No wait is needed: the unsubscribe is reported before the unpublish that was just waited
    // for.
    EXPECT_TRUE(bob->log->contains("trackUnsubscribed:alice:screen_share"));
    EXPECT_EQ(bob->room->remoteParticipant("alice")->publicationByName("screen_share"), nullptr);
}

namespace {

// What the server receives of identity's tracks of a source: "on" or "muted" for each, sorted.
QString sentOf(const QJsonArray& tracks, const char* source) {
    // One word for each matching track, so a doubled track shows: one on and one muted give
    // "muted,on". No track at all gives an empty text, which is what a screen share turned off
    // looks like.
    QStringList out;
    for (const auto& t : tracks) {
        if (t.toObject().value("source").toString() != QLatin1String(source)) continue;
        out.append(t.toObject().value("muted").toBool() ? "muted" : "on");
    }
    out.sort();
    return out.join(',');
}

}  // namespace

TEST_F(LiveKitRoomTest, QuickPressesOfASourceGiveOneTrackThatEndsAsLastPressed) {
    // Turning off a microphone or camera mutes the track and keeps it at the server. Turning off a
    // screen share removes the track, hence the empty text in its row.
    const struct {
        const char* name;
        TrackSource source;
        const char* atServer;
        const char* whenOff;  // what the server holds of a source turned off
    } cases[] = {
        {"microphone", TrackSource::Microphone, "MICROPHONE", "muted"},
        {"camera", TrackSource::Camera, "CAMERA", "muted"},
        {"screen_share", TrackSource::ScreenShare, "SCREEN_SHARE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room = QStringLiteral("room-presses-") + c.name;
        auto alice = join("alice");
        auto bob = join("bob");
        LocalParticipant& local = alice->local();
        // Gives back the running task without waiting for it, so that a case can start a second
        // press while the first is still under way.
        auto press = [&](bool on) {
            switch (c.source) {
            case TrackSource::Microphone: return local.setMicrophoneEnabled(on);
            case TrackSource::Camera: return local.setCameraEnabled(on);
            default: return local.setScreenShareEnabled(on);
            }
        };
        auto sent = [&] { return sentOf(tracksAtServer("alice"), c.atServer); };
        // Counts the publications of this source that bob sees; zero while he does not know alice
        // yet. Each comparison adds 0 or 1.
        auto remoteCount = [&] {
            auto p = bob->room->remoteParticipant("alice");
            int n = 0;
            if (p) for (const auto& pub : p->remoteTrackPublications()) n += pub->source() == c.source;
            return n;
        };

        // A second press before the first has finished.
        auto first = press(true);
        auto second = press(true);
        const auto a = await(std::move(first));
        const auto b = await(std::move(second));
        ASSERT_NE(a, nullptr);
        // Both presses must end with the same publication object: the second joins the first and
        // does not publish a track of its own.
        EXPECT_EQ(a, b);
        // Waits for at least one and not for exactly one, so that a second track is left for the
        // check below to find.
        ASSERT_TRUE(waitUntil([&] { return remoteCount() >= 1; }, std::chrono::seconds(10)));
        // Gives a wrongly published second track time to reach the server and bob before they are
        // counted.
        QTest::qWait(300);
        EXPECT_EQ(sent(), "on") << sent().toStdString();
        EXPECT_EQ(remoteCount(), 1);

        await(press(false));
        EXPECT_TRUE(waitUntil([&] { return sent() == c.whenOff; }, std::chrono::seconds(10))) << sent().toStdString();

        // On then off before the first has finished: it ends off.
        auto on = press(true);
        auto off = press(false);
        await(std::move(on));
        await(std::move(off));
        // Off has two valid forms: no publication at all, as for the screen share, or one that is
        // muted.
        EXPECT_FALSE(local.publicationBySource(c.source) && !local.publicationBySource(c.source)->isMuted());
        // The server may already show the off state from the step before, so a wait for it would
        // end at once. The pause lets a late "on" show up.
        QTest::qWait(300);
        EXPECT_EQ(sent(), c.whenOff) << sent().toStdString();

        // Off then on: it ends on, still with one track.
        auto off2 = press(false);
        auto on2 = press(true);
        await(std::move(off2));
        // The source was already off, so the first of the two presses changes nothing and the
        // second must still give a publication.
        EXPECT_NE(await(std::move(on2)), nullptr);
        EXPECT_TRUE(waitUntil([&] { return sent() == "on"; }, std::chrono::seconds(10))) << sent().toStdString();
        EXPECT_TRUE(waitUntil([&] { return remoteCount() == 1; }, std::chrono::seconds(10))) << remoteCount();
    }
}

TEST_F(LiveKitRoomTest, NamedTrackIsPublishedAndRemoved) {
    auto alice = join("alice");
    auto bob = join("bob");
    CameraCaptureOptions capture;
    capture.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
    capture.format = {640, 360, 15};
    // The track is made by the engine directly and then published under a chosen name, not through
    // setCameraEnabled.
    auto track = await(alice->engine->createCameraTrack(capture));
    VideoPublishOptions options;
    options.name = "monitor_source_ch_12_synthetic";
    auto pub = await(alice->local().publishVideoTrack(track, options));
    ASSERT_NE(waitForPublication(*bob, "alice", options.name), nullptr);

    await(alice->local().unpublishTrack(pub->sid()));
    // Unpublishing without the second argument stops the track as well.
    EXPECT_TRUE(track->isStopped());
    EXPECT_TRUE(bob->log->waitFor("trackUnpublished:alice:monitor_source_ch_12_synthetic"));
}

TEST_F(LiveKitRoomTest, LeavingIsSeenByTheOthers) {
    auto alice = join("alice");
    auto bob = join("bob");
    await(bob->local().setCameraEnabled(true));
    ASSERT_TRUE(alice->log->waitFor("trackSubscribed:bob:camera"));

    await(bob->room->disconnect());

    // Compared as a whole list, so a second disconnected event, or one with another reason, fails.
    EXPECT_EQ(bob->log->matching("disconnected"), QStringList{"disconnected:client_initiated"});
    EXPECT_TRUE(alice->log->waitFor("participantDisconnected:bob"));
    // Cuts alice's log at the unsubscribe and compares all that follows: the three events must
    // come in this order with nothing between or after them. If the first is missing, the index is
    // -1, mid() gives the whole log and the comparison fails.
    const QStringList tail = alice->log->events().mid(alice->log->events().indexOf("trackUnsubscribed:bob:camera"));
    EXPECT_EQ(tail, (QStringList{"trackUnsubscribed:bob:camera", "trackUnpublished:bob:camera", "participantDisconnected:bob"}));
}

TEST_F(LiveKitRoomTest, ServerSideEndsGiveTheDisconnectedEvent) {
    const struct {
        const char* what;
        // Returns whether the server carried out the act, so a failed set-up is not taken for a
        // missing event.
        std::function<bool(SfuProcess&, const QString&)> act;
        QString event;
    } cases[] = {
        {"participant removed", [](SfuProcess& s, const QString& r) { return s.remove(r, "bob"); },
         "disconnected:participant_removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room = QStringLiteral("room-") + QString::fromLatin1(c.what).replace(' ', '-');
        auto alice = join("alice");
        auto bob = join("bob");
        ASSERT_TRUE(c.act(*sfu, room));
        EXPECT_TRUE(bob->log->waitFor(c.event, std::chrono::seconds(15))) << bob->log->events().join(' ').toStdString();
        // The state is read without a further wait: it must already be Disconnected when the event
        // has been seen.
        EXPECT_EQ(bob->room->connectionState(), ConnectionState::Disconnected);
        EXPECT_TRUE(alice->log->waitFor("participantDisconnected:bob"));
    }
}

TEST_F(LiveKitRoomTest, DroppedSocketIsResumed) {
    auto alice = join("alice");
    auto bob = join("bob");
    await(alice->local().setCameraEnabled(true));
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));

    await(alice->local().setMicrophoneEnabled(true));
    auto mic = waitForPublication(*bob, "alice", "microphone");
    ASSERT_NE(mic, nullptr);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:microphone"));

    // The last argument tells the server to keep the session, so the client can resume it. With
    // false it forgets the session and the client has to join anew.
    ASSERT_TRUE(sfu->closeSocket(room, "bob", true));

    EXPECT_TRUE(bob->log->waitFor("reconnecting"));
    // A choice made while away reaches the resumed session.
    mic->setSubscribed(false);
    EXPECT_TRUE(bob->log->waitFor("reconnected", std::chrono::seconds(15)));
    EXPECT_TRUE(bob->room->isConnected());
    // A message sent after the return shows that the resumed session carries data, beyond what its
    // state says.
    await(alice->local().publishData("after", true, "t"));
    EXPECT_TRUE(bob->log->waitFor("data:alice:t:after"));
    // A resume is not an end: listeners see reconnecting and reconnected, and no disconnect.
    EXPECT_TRUE(bob->log->matching("disconnected").isEmpty());
    // The choice can only be sent once the session is back, so the server's list is polled and not
    // read once.
    EXPECT_TRUE(waitUntil([&] { return !subscriptionsAtServer("bob").contains(mic->sid()); }))
        << subscriptionsAtServer("bob").join(',').toStdString();
    EXPECT_FALSE(mic->isDesired());
}

TEST_F(LiveKitRoomTest, AMuteMadeWhileAwayReachesTheResumedSession) {
    auto alice = join("alice");
    auto bob = join("bob");
    auto camera = await(bob->local().setCameraEnabled(true));
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(alice->log->waitFor("trackSubscribed:bob:camera"));
    // Looks the track up by the sid of the publication bob holds. A track that is missing or has
    // another sid counts as not muted.
    auto mutedAtServer = [&] {
        for (const auto& t : tracksAtServer("bob")) {
            if (t.toObject().value("sid").toString() == camera->sid()) return t.toObject().value("muted").toBool();
        }
        return false;
    };

    ASSERT_TRUE(sfu->closeSocket(room, "bob", true));
    ASSERT_TRUE(bob->log->waitFor("reconnecting"));
    // Bob turns his camera off while he is away.
    await(bob->local().setCameraEnabled(false));
    // The mute holds on bob's side at once, although his socket is closed.
    ASSERT_TRUE(camera->isMuted());
    ASSERT_TRUE(bob->log->waitFor("reconnected", std::chrono::seconds(15))) << bob->log->events().join(' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return mutedAtServer(); })) << "the others still see his camera as on";
}

TEST_F(LiveKitRoomTest, AQualityChosenWhileAwayReachesTheResumedSession) {
    auto alice = join("alice");
    auto bob = join("bob");
    ASSERT_NE(await(alice->local().setCameraEnabled(true)), nullptr);
    auto camera = waitForPublication(*bob, "alice", "camera");
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));
    // The tile stays on the screen throughout: nothing but the choice below changes the settings.
    FrameProbe probe;
    // Held to check below that the resume left the same track object in place, so the probe sits
    // on it the whole time.
    const auto track = camera->videoTrack();
    track->addSink(&probe);
    // Bob must be receiving a larger picture before he goes away; otherwise the small one at the
    // end would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return probe.size.width() >= 640; }, std::chrono::seconds(10)));

    ASSERT_TRUE(sfu->closeSocket(room, "bob", true));
    ASSERT_TRUE(bob->log->waitFor("reconnecting"));
    // Bob makes her tile small while he is away.
    camera->setVideoQuality(VideoQuality::Low);
    ASSERT_TRUE(bob->log->waitFor("reconnected", std::chrono::seconds(15))) << bob->log->events().join(' ').toStdString();
    EXPECT_EQ(camera->videoTrack(), track) << "the session was resumed";
    EXPECT_TRUE(waitUntil([&] { return probe.size == QSize(320, 180); }, std::chrono::seconds(10)))
        << "last " << probe.size.width() << "x" << probe.size.height();
    track->removeSink(&probe);
}

TEST_F(LiveKitRoomTest, ATrackTakenOutWhileAwayIsNotSentByTheSessionThatFollows) {
    const struct {
        const char* what;
        // True leads to a resume, where the server still has the track and must be told to drop
        // it. False leads to a new join, where the client must not publish the track again.
        bool serverKeepsSession;
    } cases[] = {{"resumed", true}, {"joined again", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room = QStringLiteral("room-away-") + QString::fromLatin1(c.what).replace(' ', '-');
        auto alice = join("alice");
        auto bob = join("bob");
        auto camera = await(bob->local().setCameraEnabled(true));
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(alice->log->waitFor("trackSubscribed:bob:camera"));

        ASSERT_TRUE(sfu->closeSocket(room, "bob", c.serverKeepsSession));
        ASSERT_TRUE(bob->log->waitFor("reconnecting"));
        // Bob ends the track while he is away, as a stopped screen share does.
        await(bob->local().unpublishTrack(camera->sid(), true));
        // Bob's own list changes at once and does not wait for the connection to return.
        EXPECT_EQ(bob->local().publicationBySource(TrackSource::Camera), nullptr);
        ASSERT_TRUE(bob->log->waitFor("reconnected", std::chrono::seconds(20))) << bob->log->events().join(' ').toStdString();
        // The session is back before the server has dealt with the removal, so this is polled.
        // Both cases have to end with no tracks.
        EXPECT_TRUE(waitUntil([&] { return tracksAtServer("bob").isEmpty(); }, std::chrono::seconds(10)))
            << QJsonDocument(tracksAtServer("bob")).toJson().toStdString();
        // Checked again after the return, as the reconnect must not bring the publication back.
        EXPECT_EQ(bob->local().publicationBySource(TrackSource::Camera), nullptr);
    }
}

TEST_F(LiveKitRoomTest, ASessionTheServerDroppedIsJoinedAgainWithItsTracksAndChoices) {
    const struct {
        const char* what;
        // Decides who made the choices below. With automatic subscription, taking the camera
        // changes nothing and dropping the microphone is the real choice; without it, the reverse.
        // Both must survive the new join.
        bool autoSubscribe;
    } cases[] = {{"automatic subscription", true}, {"chosen subscriptions", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room = QStringLiteral("room-rejoin-") + QString::fromLatin1(c.what).replace(' ', '-');
        auto alice = join("alice");
        await(alice->local().setCameraEnabled(true));
        await(alice->local().setMicrophoneEnabled(true));
        // Made without join(), because the connect needs options that join() does not take.
        auto bob = makeClient();
        ConnectOptions options;
        options.autoSubscribe = c.autoSubscribe;
        await(bob->room->connect(sfu->url(), sfu->token(room, "bob", "BOB"), options));
        auto camera = waitForPublication(*bob, "alice", "camera");
        auto mic = waitForPublication(*bob, "alice", "microphone");
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(mic, nullptr);
        // Bob wants her camera and not her microphone.
        camera->setSubscribed(true);
        mic->setSubscribed(false);
        ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));
        auto bobsCamera = await(bob->local().setCameraEnabled(true));
        ASSERT_NE(bobsCamera, nullptr);
        ASSERT_TRUE(alice->log->waitFor("trackSubscribed:bob:camera"));
        const auto bobsSelf = bob->room->localParticipant();
        // The sid names the session, so a different one later proves that bob joined anew and did
        // not resume.
        const QString oldSid = bobsSelf->sid();
        // Both logs are emptied, so the waits below can only be met by events of the second
        // session. The first one has already logged the same connects and subscriptions.
        alice->log->clear();
        bob->log->clear();

        // The server ends bob's session with his socket, as one that gave up on him while he was
        // away: it does not know the session he tries to resume.
        ASSERT_TRUE(sfu->closeSocket(room, "bob", false));
        ASSERT_TRUE(alice->log->waitFor("participantDisconnected:bob"));
        ASSERT_TRUE(bob->log->waitFor("reconnected", std::chrono::seconds(20))) << bob->log->events().join(' ').toStdString();
        EXPECT_TRUE(bob->log->matching("disconnected").isEmpty()) << bob->log->events().join(' ').toStdString();
        EXPECT_TRUE(bob->room->isConnected());
        // The local participant is the same object with a new sid, so a program may keep its
        // pointer across the new join.
        EXPECT_EQ(bob->room->localParticipant(), bobsSelf);
        EXPECT_NE(bobsSelf->sid(), oldSid) << "a new session";

        // His camera is published again, on the publication he holds.
        EXPECT_EQ(bobsSelf->publicationBySource(TrackSource::Camera).get(), bobsCamera.get());
        // Read at every poll together with the sid of bob's publication, which may change when the
        // track is published again. The lists are equal only when the server has exactly one track
        // and bob's publication carries its sid.
        auto bobsTracks = [&] {
            QStringList sids;
            for (const auto& t : tracksAtServer("bob")) sids << t.toObject().value("sid").toString();
            return sids;
        };
        EXPECT_TRUE(waitUntil([&] { return bobsTracks() == QStringList{bobsCamera->sid()}; }))
            << bobsTracks().join(',').toStdString() << " at the server, " << bobsCamera->sid().toStdString() << " held";
        ASSERT_TRUE(alice->log->waitFor("participantConnected:bob"));
        ASSERT_TRUE(alice->log->waitFor("trackSubscribed:bob:camera"));
        auto fromBob = waitForPublication(*alice, "bob", "camera");
        ASSERT_NE(fromBob, nullptr);
        ASSERT_NE(fromBob->videoTrack(), nullptr);
        FrameProbe atAlice;
        // Alice must get pictures from the new session, not just the events about it.
        fromBob->videoTrack()->addSink(&atAlice);
        EXPECT_TRUE(waitUntil([&] { return atAlice.frames > 0; }, std::chrono::seconds(10)));
        fromBob->videoTrack()->removeSink(&atAlice);

        // Her camera comes back to the publication bob held, and her microphone stays away.
        ASSERT_TRUE(waitUntil([&] { return camera->videoTrack() != nullptr; }, std::chrono::seconds(10)))
            << bob->log->events().join(' ').toStdString();
        // The publication bob was holding is the one the room lists now, so a view that kept it
        // goes on working.
        EXPECT_EQ(waitForPublication(*bob, "alice", "camera"), camera);
        FrameProbe atBob;
        camera->videoTrack()->addSink(&atBob);
        EXPECT_TRUE(waitUntil([&] { return atBob.frames > 0; }, std::chrono::seconds(10)));
        camera->videoTrack()->removeSink(&atBob);
        // Exactly the camera and nothing else. A microphone taken again by automatic subscription
        // would make a second entry.
        EXPECT_TRUE(waitUntil([&] { return subscriptionsAtServer("bob") == QStringList{camera->sid()}; }))
            << subscriptionsAtServer("bob").join(',').toStdString();
        EXPECT_TRUE(waitUntil([&] { return !mic->isSubscribed(); }));
    }
}

TEST_F(LiveKitRoomTest, ARoomWhoseServerIsGoneEndsWithSignalClosed) {
    // A server of its own, because this test ends it and the suite's server is needed by the other
    // tests.
    auto own = std::make_unique<SfuProcess>();
    if (own->url().isEmpty()) QUENLO_MISSING("a second media test server: " + own->error().toStdString());
    auto bob = makeClient();
    await(bob->room->connect(own->url(), own->token(room, "bob")));

    // Nothing answers a resume or a new join any more: the attempts end, and so does the room.
    own.reset();
    EXPECT_TRUE(bob->log->waitFor("reconnecting"));
    // Thirty seconds leave room for all attempts to fail before the room gives up.
    EXPECT_TRUE(bob->log->waitFor("disconnected:signal_closed", std::chrono::seconds(30)))
        << bob->log->events().join(' ').toStdString();
    EXPECT_EQ(bob->room->connectionState(), ConnectionState::Disconnected);
    EXPECT_TRUE(bob->log->matching("reconnected").isEmpty());
}

// A connect called off once the server has taken the join tells the server it left, whether the
// answer is still on its way or the media connection is not up yet: the server would otherwise keep
// the participant for a resume.
TEST_F(LiveKitRoomTest, AConnectCalledOffAfterTheJoinLeavesTheServer) {
    const struct {
        const char* what;
        bool answerHeld;
    } moments[] = {{"waiting for the media connection", false}, {"waiting for the answer", true}};
    // Two moments and two ways to call off give four rounds, each in its own room, such as
    // "room-called-off-1-left" for the held answer and disconnect().
    for (const auto& m : moments) {
        for (const auto& c : kCallOffs) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(m.what, c.what).toStdString());
            room = QStringLiteral("room-called-off-%1-").arg(m.answerHeld ? 1 : 0) + QString::fromLatin1(c.what);
            // Set before the connect starts. Held joins: the server takes bob in but does not
            // answer him. Held offers: he gets the answer, but no media connection can begin.
            ASSERT_TRUE(m.answerHeld ? sfu->holdJoins(room) : sfu->holdOffers(room));
            auto bob = makeClient();
            bool ended = false;
            bool failed = false;
            // Started and not awaited, as it cannot finish while the server holds back; ended and
            // failed tell how it went.
            [[maybe_unused]] auto connecting =
                connectUntilEnded(*bob->room, sfu->url(), sfu->token(room, "bob"), &ended, &failed);
            if (m.answerHeld) {
                // Only the server can show this moment, as bob has had no answer yet.
                ASSERT_TRUE(waitUntil([&] { return heldAtServer(*sfu, room, "bob"); }));
                // The socket's upgrade reaches bob; nothing else comes.
                QTest::qWait(200);
                ASSERT_EQ(bob->room->localParticipant(), nullptr) << "the join was answered";
            } else {
                // The server holds bob and bob holds its answer: the connect waits for the media only.
                ASSERT_TRUE(waitUntil([&] {
                    // Both sides must name the same session: bob has a sid from the answer, and
                    // the server holds that very sid.
                    const auto local = bob->room->localParticipant();
                    return local && !local->sid().isEmpty() && sidAtServer(*sfu, room, "bob") == local->sid();
                }));
            }
            // Makes sure the call-off is what ends the connect, and not an earlier failure.
            ASSERT_FALSE(ended) << "the connect ended by itself";

            c.callOff(*bob->room);
            EXPECT_TRUE(waitUntil([&] { return ended; }));
            // Whoever waits for the connect gets an error, not a success on a room that has been
            // left.
            EXPECT_TRUE(failed);
            // Five seconds for the leave to arrive. A participant kept for a resume would still be
            // listed.
            EXPECT_TRUE(waitUntil([&] { return !heldAtServer(*sfu, room, "bob"); }, std::chrono::seconds(5)))
                << "the server keeps a participant that left";
        }
    }
}

// The same for the new join that follows a refused resume: called off while its media connection
// is not up, it leaves the server, and the user is in the meeting no more.
TEST_F(LiveKitRoomTest, ARejoinCalledOffMidwayLeavesTheServer) {
    for (const auto& c : kCallOffs) {
        SCOPED_TRACE(c.what);
        room = QStringLiteral("room-rejoin-called-off-") + QString::fromLatin1(c.what);
        auto bob = join("bob");
        const QString oldSid = bob->room->localParticipant()->sid();
        // Held only after bob has joined, so his first session is complete and only the new join
        // gets stuck.
        ASSERT_TRUE(sfu->holdOffers(room));
        // The server ends the session with the socket: the resume is refused and bob joins anew.
        ASSERT_TRUE(sfu->closeSocket(room, "bob", false));
        // The server holds the new session and bob holds its answer.
        ASSERT_TRUE(waitUntil([&] {
            // A sid other than the old one, and the same at the server, means that the new join
            // was answered. An equal sid alone would also fit the old session.
            const QString sid = bob->room->localParticipant()->sid();
            return sid != oldSid && sidAtServer(*sfu, room, "bob") == sid;
        }, std::chrono::seconds(10))) << bob->log->events().join(' ').toStdString();
        ASSERT_EQ(bob->room->connectionState(), ConnectionState::Reconnecting)
            << "the media connection came up without an offer";

        c.callOff(*bob->room);
        // No connect of the test's own is pending here, so the end of the reconnect is read from
        // the room's state.
        EXPECT_TRUE(waitUntil([&] { return bob->room->connectionState() == ConnectionState::Disconnected; }));
        EXPECT_TRUE(waitUntil([&] { return !heldAtServer(*sfu, room, "bob"); }, std::chrono::seconds(5)))
            << "the server keeps a participant that left";
    }
}

// A room left while its new join waits for the server's answer can be connected again at once: the
// join called off leaves the server, and touches nothing of the connect that follows it.
TEST_F(LiveKitRoomTest, ARoomLeftWhileItsRejoinWaitsConnectsAgainAtOnce) {
    // Kept because room is changed further down, while the first room is still asked about at the
    // end.
    const QString first = room;
    auto bob = join("bob");
    const QString oldSid = bob->room->localParticipant()->sid();
    // The join already made is not affected; the next one to this room will be taken and left
    // without an answer.
    ASSERT_TRUE(sfu->holdJoins(first));
    // The server ends the session with the socket: the resume is refused and bob joins anew.
    ASSERT_TRUE(sfu->closeSocket(first, "bob", false));
    // Asked at the server, since bob does not learn his new sid while the answer is held. An empty
    // sid is the gap between the two sessions and does not count.
    ASSERT_TRUE(waitUntil([&] {
        const QString sid = sidAtServer(*sfu, first, "bob");
        return !sid.isEmpty() && sid != oldSid;
    }, std::chrono::seconds(10))) << bob->log->events().join(' ').toStdString();
    // The socket's upgrade reaches bob; nothing else comes.
    QTest::qWait(200);
    ASSERT_EQ(bob->room->connectionState(), ConnectionState::Reconnecting);

    [[maybe_unused]] auto leaving = bob->room->disconnect();
    // Checked with no wait in between: disconnect() must set the state before it returns, though
    // its task has not finished, or the room could not connect again at once.
    ASSERT_EQ(bob->room->connectionState(), ConnectionState::Disconnected);
    // Another room, where joins are not held, so the new connect can finish and the two sessions
    // can be told apart at the server.
    room = first + QStringLiteral("-again");
    bool ended = false;
    bool failed = false;
    [[maybe_unused]] auto connecting =
        connectUntilEnded(*bob->room, sfu->url(), sfu->token(room, "bob"), &ended, &failed);
    ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(10))) << "the connect waits for nothing";
    EXPECT_FALSE(failed);
    EXPECT_TRUE(bob->room->isConnected());
    // The room must carry the sid of the second join; anything left over from the first would show
    // here.
    EXPECT_EQ(sidAtServer(*sfu, room, "bob"), bob->room->localParticipant()->sid());
    // The first join has to leave as well, although the room object already belongs to another
    // session.
    EXPECT_TRUE(waitUntil([&] { return !heldAtServer(*sfu, first, "bob"); }, std::chrono::seconds(5)))
        << "the server keeps the join that was called off";
}

// A program may end right after it leaves a room: what waited on the room's session ends as the
// session does, not when its own time-out runs out after the event loop has stopped.
TEST_F(LiveKitRoomTest, ANegotiationOfThePublisherEndsWithTheSession) {
    const struct {
        const char* what;
        std::function<void(MediaRoom&)> leave;
    } cases[] = {
        {"disposed", [](MediaRoom& r) { r.dispose(); }},
        {"left", [](MediaRoom& r) { [[maybe_unused]] auto leaving = r.disconnect(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room = QStringLiteral("room-negotiating-") + QString::fromLatin1(c.what);
        auto bob = join("bob");
        auto camera = await(bob->local().setCameraEnabled(true));
        ASSERT_NE(camera, nullptr);
        // Taking the camera out offers the publisher anew: that waits on its connection.
        bool ended = false;
        [[maybe_unused]] auto unpublishing = unpublishUntilEnded(bob->local(), camera->sid(), &ended);
        // Confirms that the unpublish really is waiting; if it were done already, the check after
        // leaving would prove nothing.
        ASSERT_FALSE(ended);
        c.leave(*bob->room);
        // Read right after the call, with no turn of the event loop between, because a program
        // that is closing down may not give it one.
        EXPECT_TRUE(ended) << "the negotiation still waits on a connection that is gone";
    }
}

// A listener of the reconnecting signal that leaves the room ends the reconnect before its first
// pause, instead of leaving it waiting on the room.
TEST_F(LiveKitRoomTest, AReconnectEndsWhenTheRoomIsLeftAsItStarts) {
    auto bob = join("bob");
    MediaRoom* raw = bob->room.get();
    // Whether anything still waits for the end of the room's session (and stops it waiting).
    const auto waitsOnTheSession = [raw] { return QObject::disconnect(raw, SIGNAL(connectCancelled()), nullptr, nullptr); };
    // The disconnect gives true if it removed a connection to the signal. It must find none now,
    // so that one found at the end can only come from the reconnect.
    ASSERT_FALSE(waitsOnTheSession());
    // Disposes the room from inside its own signal, while the reconnect that sent it is still on
    // the stack.
    QObject::connect(raw, &MediaRoom::reconnecting, raw, [raw] { raw->dispose(); });

    ASSERT_TRUE(sfu->closeSocket(room, "bob", true));
    ASSERT_TRUE(bob->log->waitFor("disconnected:client_initiated")) << bob->log->events().join(' ').toStdString();
    // One turn of the event loop, so that whatever was about to start waiting has done so before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(waitsOnTheSession()) << "the reconnect still waits on the room";
}

TEST_F(LiveKitRoomTest, ARequestThatCrossesTheEndOfATrackGetsTheServersError) {
    auto alice = join("alice");
    auto bob = join("bob");
    await(alice->local().setScreenShareEnabled(true));
    auto pub = waitForPublication(*bob, "alice", "screen_share");
    ASSERT_NE(pub, nullptr);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:screen_share"));
    // Dropped first, so that taking it again below is a real new request and not a repeat of the
    // present state.
    pub->setSubscribed(false);
    ASSERT_TRUE(bob->log->waitFor("trackUnsubscribed:alice:screen_share"));
    // Kept to build the expected log entry later, when the share is gone.
    const QString sid = pub->sid();

    // The server removes alice, and bob asks for her share again before he has read of it.
    ASSERT_TRUE(sfu->removeWithoutEvents(room, "alice"));
    // Asked directly after the removal, with no event loop turn between, so bob cannot yet know
    // that the share is gone.
    pub->setSubscribed(true);

    // Other entries name the participant after the first colon; here that place is empty. For a
    // sid TR_x the entry is "trackSubscriptionFailed::TR_x:SE_TRACK_NOTFOUND".
    EXPECT_TRUE(bob->log->waitFor(QStringLiteral("trackSubscriptionFailed::%1:SE_TRACK_NOTFOUND").arg(sid)))
        << bob->log->events().join(' ').toStdString();
    EXPECT_TRUE(bob->log->contains("trackUnpublished:alice:screen_share"));
    // A refused request concerns one track and must not end the room.
    EXPECT_TRUE(bob->room->isConnected());
    EXPECT_FALSE(pub->isSubscribed());
}

TEST_F(LiveKitRoomTest, SubscriptionCanBeDroppedAndTakenAgain) {
    auto alice = join("alice");
    auto bob = join("bob");
    await(alice->local().setCameraEnabled(true));
    auto pub = waitForPublication(*bob, "alice", "camera");
    ASSERT_NE(pub, nullptr);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));

    pub->setSubscribed(false);
    EXPECT_TRUE(bob->log->waitFor("trackUnsubscribed:alice:camera"));
    EXPECT_FALSE(pub->isSubscribed());
    EXPECT_FALSE(pub->isDesired());

    // Without this the next wait would be met by the first subscription's entry, which has the
    // same text.
    bob->log->clear();
    pub->setSubscribed(true);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));
    FrameProbe probe;
    // videoTrack() is asked for again after the new subscription, and a frame must arrive on what
    // it gives now.
    pub->videoTrack()->addSink(&probe);
    EXPECT_TRUE(waitUntil([&] { return probe.frames > 0; }, std::chrono::seconds(10)));
    pub->videoTrack()->removeSink(&probe);
}

// Views that let a track go and take it back in one turn of the event loop (a layout being
// rebuilt, each tile in turn) ask the server for nothing it acts on: a received track is not taken
// down and sent again, one not received is not sent for a moment, and nothing is renegotiated.
TEST_F(LiveKitRoomTest, AChoiceTakenBackInTheSameTurnLeavesTheTrackAsItWas) {
    const struct {
        const char* what;
        bool received;
    } cases[] = {
        {"a received camera let go and taken back", true},
        {"a camera not received taken and let go", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room = QStringLiteral("room-taken-back-%1").arg(c.received ? 1 : 0);
        auto alice = join("alice");
        auto bob = join("bob");
        await(alice->local().setCameraEnabled(true));
        await(alice->local().setMicrophoneEnabled(true));
        auto camera = waitForPublication(*bob, "alice", "camera");
        auto mic = waitForPublication(*bob, "alice", "microphone");
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(mic, nullptr);
        ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));
        ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:microphone"));
        // Bob starts out with the camera subscribed, so the second case first lets it go and waits
        // until that is done.
        if (!c.received) {
            camera->setSubscribed(false);
            ASSERT_TRUE(bob->log->waitFor("trackUnsubscribed:alice:camera"));
        }
        // How often the server took the camera up and down for bob since he joined.
        const auto changesAtServer = [&] {
            // Both counts start at zero and stay there if the server does not list bob or has no
            // entry for this camera.
            std::pair<int, int> counts;
            for (const auto& r : sfu->rooms().value("rooms").toArray()) {
                if (r.toObject().value("name").toString() != room) continue;
                for (const auto& p : r.toObject().value("participants").toArray()) {
                    if (p.toObject().value("identity").toString() != "bob") continue;
                    counts = {p.toObject().value("subscribed").toObject().value(camera->sid()).toInt(),
                              p.toObject().value("unsubscribed").toObject().value(camera->sid()).toInt()};
                }
            }
            return counts;
        };
        // Taken once everything has settled. A camera subscribed once and then dropped should
        // stand at (1, 1), and must still stand there after the two calls below.
        const auto before = changesAtServer();
        const auto track = camera->videoTrack();
        bob->log->clear();

        // The opposite of the present state and then the present state again, with no event loop
        // turn between. For a received camera that is false, then true.
        camera->setSubscribed(!c.received);
        camera->setSubscribed(c.received);
        // One signalling socket answers in order: once the microphone, let go a moment later, is
        // gone, the server has answered whatever bob asked before it.
        QTest::qWait(50);
        mic->setSubscribed(false);
        ASSERT_TRUE(bob->log->waitFor("trackUnsubscribed:alice:microphone"));
        // Events alone would not do: the server could have taken the track down and up again
        // unseen by bob's log, but its counts would have grown.
        EXPECT_EQ(changesAtServer(), before) << "(subscribed, unsubscribed) at the server";
        const std::string events = bob->log->events().join(' ').toStdString();
        EXPECT_TRUE(bob->log->matching("trackSubscribed:alice:camera").isEmpty()) << events;
        EXPECT_TRUE(bob->log->matching("trackUnsubscribed:alice:camera").isEmpty()) << events;
        EXPECT_EQ(camera->isSubscribed(), c.received);
        // The same track object as before, or null both times when the camera was not received.
        EXPECT_EQ(camera->videoTrack().get(), track.get());
        if (c.received) {
            FrameProbe probe;
            camera->videoTrack()->addSink(&probe);
            EXPECT_TRUE(waitUntil([&] { return probe.frames > 0; }, std::chrono::seconds(10)));
            camera->videoTrack()->removeSink(&probe);
        }
    }
}

TEST_F(LiveKitRoomTest, ASubscriptionTakenAndDroppedManyTimesKeepsPlaying) {
    // Each change renegotiates the subscriber connection, and the server reuses or adds
    // transceivers for the same track while earlier changes are still being negotiated.
    auto alice = join("alice");
    auto bob = join("bob");
    await(alice->local().setCameraEnabled(true));
    auto pub = waitForPublication(*bob, "alice", "camera");
    ASSERT_NE(pub, nullptr);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:camera"));

    // The pauses vary so that the changes meet negotiations at different stages: 1, 4, 7 or 10 ms
    // after letting go and 1, 6 or 11 ms after taking back. Four and three steps give twelve
    // different pairs in twelve rounds. Round 5, for example, waits 4 ms and then 11 ms.
    for (int round = 0; round < 12; ++round) {
        pub->setSubscribed(false);
        QTest::qWait(1 + round % 4 * 3);
        pub->setSubscribed(true);
        QTest::qWait(1 + round % 3 * 5);
    }
    // A further negotiation after the churn: the stream of every receiver is matched again.
    await(alice->local().setMicrophoneEnabled(true));
    ASSERT_NE(waitForPublication(*bob, "alice", "microphone"), nullptr);
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:microphone"));
    // The last change of the loop took the track, so however the rounds overlapped it must end up
    // received.
    ASSERT_TRUE(waitUntil([&] { return pub->isSubscribed() && pub->videoTrack(); }, std::chrono::seconds(10)));
    FrameProbe probe;
    pub->videoTrack()->addSink(&probe);
    // Frames have to flow again: a track matched to the wrong receiver would look subscribed and
    // show nothing.
    EXPECT_TRUE(waitUntil([&] { return probe.frames > 0; }, std::chrono::seconds(10)));
    pub->videoTrack()->removeSink(&probe);
}

TEST_F(LiveKitRoomTest, AGoneTrackIsNeverAskedForAgain) {
    const struct {
        const char* what;
        std::function<void(Client&)> end;
    } cases[] = {
        {"unpublished", [](Client& alice) { await(alice.local().setScreenShareEnabled(false)); }},
        {"its participant left", [](Client& alice) { await(alice.room->disconnect()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room = QStringLiteral("room-gone-") + QString::fromLatin1(c.what).replace(' ', '-');
        auto alice = join("alice");
        auto bob = join("bob");
        // Carol's camera stays: bob's requests for it mark how far the server has answered him.
        auto carol = join("carol");
        await(carol->local().setCameraEnabled(true));
        // Subscribed and logged once already before the test starts, which is why the count
        // further down has to reach two.
        auto mark = waitForPublication(*bob, "carol", "camera");
        ASSERT_NE(mark, nullptr);
        ASSERT_TRUE(bob->log->waitFor("trackSubscribed:carol:camera"));
        await(alice->local().setScreenShareEnabled(true));
        auto pub = waitForPublication(*bob, "alice", "screen_share");
        ASSERT_NE(pub, nullptr);
        ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:screen_share"));
        // As an eager view would: whenever the track goes, ask for it again.
        auto askAgain = [&] { pub->setSubscribed(true); };
        // The request is made from inside the signals, at the moments when the room is still
        // taking the track apart.
        QObject::connect(bob->room.get(), &MediaRoom::trackUnsubscribed, bob->room.get(), askAgain);
        QObject::connect(bob->room.get(), &MediaRoom::trackUnpublished, bob->room.get(), askAgain);

        c.end(*alice);
        ASSERT_TRUE(bob->log->waitFor("trackUnpublished:alice:screen_share"));
        // And once more after everything has been reported, when bob still holds the publication
        // of a track that is gone.
        askAgain();
        // One signalling socket answers in order: once carol's camera is back, the server has
        // answered whatever bob asked before it.
        mark->setSubscribed(false);
        ASSERT_TRUE(bob->log->waitFor("trackUnsubscribed:carol:camera"));
        mark->setSubscribed(true);
        ASSERT_TRUE(waitUntil(
            [&] { return bob->log->matching("trackSubscribed:carol:camera").size() == 2; },
            std::chrono::seconds(10)));
        // Had one of bob's requests reached the server, it would have answered that it does not
        // know the track.
        EXPECT_TRUE(bob->log->matching("trackSubscriptionFailed").isEmpty()) << bob->log->events().join(' ').toStdString();
        EXPECT_FALSE(pub->isSubscribed());
    }
}

TEST_F(LiveKitRoomTest, TestDisplayCanBeShared) {
    const QString display = qEnvironmentVariable("QUENLO_TEST_DISPLAY");
    if (display.isEmpty()) QUENLO_MISSING("the test display (QUENLO_TEST_DISPLAY)");
    // Set for the whole process, and before the engine is made, so that it looks at the test
    // display.
    qputenv("DISPLAY", display.toLocal8Bit());
    auto alice = makeClient();
    QString screenId;
    // A display under load may be slow to answer its first clients.
    waitUntil([&] {
        // Only ids that begin with "screen:" are real screens; others in the list, such as a
        // made-up one, are passed over. The last match is kept.
        for (const auto& s : await(alice->engine->desktopSources({DesktopSourceKind::Screen}))) {
            if (s.id.startsWith("screen:")) screenId = s.id;
        }
        return !screenId.isEmpty();
    }, std::chrono::seconds(5));
    ASSERT_FALSE(screenId.isEmpty()) << "the X11 display lists no screen";
    ScreenShareCaptureOptions options;
    options.sourceId = screenId;
    options.format = {1280, 720, 5};
    auto track = await(alice->engine->createScreenShareTrack(options));
    FrameProbe probe;
    // The probe sits on the local track, so this test captures without joining a room.
    track->addSink(&probe);
    EXPECT_TRUE(waitUntil([&] { return probe.frames > 0; }, std::chrono::seconds(10)));
    EXPECT_LE(probe.size.width(), 1280) << "larger screens are scaled to the capture size";
    track->removeSink(&probe);
    await(track->stop());
}

TEST_F(LiveKitRoomTest, MediaThreadsStartWithTheFirstRoomNotWithTheEngine) {
    const QString network = QStringLiteral("lk-network");
    // Other tests in this process may have left threads of that name, so the checks count from
    // here and not from zero.
    const int before = threadsNamed(network);
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    LiveKitMediaEngine engine(options);
    // Time for a thread that should not start to show up before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(threadsNamed(network), before) << "an engine nobody uses starts no media threads";

    auto first = engine.createRoom();
    // Polled, as a new thread needs a moment to run and take its name.
    EXPECT_TRUE(waitUntil([&] { return threadsNamed(network) == before + 1; }));
    auto second = engine.createRoom();
    QTest::qWait(50);
    EXPECT_EQ(threadsNamed(network), before + 1) << "rooms share the engine's threads";
}

TEST_F(LiveKitRoomTest, DeviceChangesReachTheFirstListener) {
    if (qEnvironmentVariableIsEmpty("QUENLO_TEST_PULSE")) QUENLO_MISSING("the test PulseAudio (QUENLO_TEST_PULSE)");
    LiveKitMediaEngine engine;
    // The spy is the only listener, and connecting it is what should start the watch. It therefore
    // comes before the pause and before the device is added.
    QSignalSpy changed(&engine, &MediaEngine::devicesChanged);
    QTest::qWait(500);  // the watch connects to the sound server

    QProcess load;
    load.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=quenlo_watch_probe")});
    ASSERT_TRUE(load.waitForFinished(5000));
    // pactl prints the number of the module it loaded, which is needed to take it out again. No
    // output means the load failed.
    const QString module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(module.isEmpty()) << load.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return changed.count() > 0; }, std::chrono::seconds(5)));
    // The sound server outlives this test, so the added device must not stay behind.
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
}

TEST_F(LiveKitRoomTest, PulseAudioDevicesAreListed) {
    if (qEnvironmentVariableIsEmpty("QUENLO_TEST_PULSE")) QUENLO_MISSING("the test PulseAudio (QUENLO_TEST_PULSE)");
    auto client = makeClient();
    const auto devices = await(client->engine->devices());
    QStringList seen;
    // Kind and label together, so that a device listed under the wrong kind does not match.
    for (const auto& d : devices) seen << d.kindName() + ":" + d.label;
    EXPECT_TRUE(seen.contains("audiooutput:QuenloOut")) << seen.join(", ").toStdString();
    EXPECT_FALSE(seen.contains("audioinput:Monitor of QuenloOut")) << "an output's monitor is no microphone";
    // The made-up camera is listed because makeClient turns synthetic video on.
    EXPECT_TRUE(seen.contains("videoinput:Test pattern"));
}

TEST_F(LiveKitRoomTest, SoundRunsThroughPulseAudio) {
    if (qEnvironmentVariableIsEmpty("QUENLO_TEST_PULSE")) QUENLO_MISSING("the test PulseAudio (QUENLO_TEST_PULSE)");
    // The fixture's clients use made-up sound and play nothing, so this test builds its own, with
    // PulseAudio for both capture and playback.
    auto makePulseClient = [this](const QString& identity) {
        LiveKitEngineOptions options;
        options.loopbackOnly = true;
        options.audioInput = LiveKitEngineOptions::AudioInput::PulseAudio;
        options.playAudio = true;
        auto client = std::make_unique<Client>();
        client->engine = std::make_unique<LiveKitMediaEngine>(options);
        client->room = client->engine->createRoom();
        client->log = std::make_unique<MediaRoomEventLog>(client->room.get());
        await(client->room->connect(sfu->url(), sfu->token(room, identity)));
        return client;
    };
    auto alice = makePulseClient("alice");
    auto bob = makePulseClient("bob");
    // Chosen before alice's sound arrives, so playback starts on the test's output.
    await(bob->engine->setAudioOutputDevice("quenlo_null_out"));
    await(alice->local().setMicrophoneEnabled(true));
    ASSERT_TRUE(bob->log->waitFor("trackSubscribed:alice:microphone"));
    QTest::qWait(1500);  // capture and playout run on their threads meanwhile
    // The check is that both rooms survive real capture and playback and that the chosen output is
    // kept; the sound itself is not compared.
    EXPECT_TRUE(alice->room->isConnected());
    EXPECT_TRUE(bob->room->isConnected());
    EXPECT_EQ(bob->engine->audioOutputDevice(), "quenlo_null_out");
}
