/*
 * Exercises joining, leaving, reconnecting and messaging between rooms that meet in one fake hub.
 * Clients join through the fixture, the test then acts on a room or on the hub, and the event logs
 * show what each side was told and in which order. Several tests clear a log after the joins so
 * that it holds just the events of the step under test. Failures are compared by the message of
 * the MediaError they raise.
 */
#include "fake_room_fixture.h"

#include "engine/media/media_error.h"

#include <QTimer>

using namespace engine::media;
using testing_support::await;

namespace {

// Returns the message of the MediaError, or a null string if the connect succeeded. It takes a
// callable rather than a task so that an exception thrown while the attempt is being started is
// caught as well.
QString connectFailure(const std::function<QCoro::Task<void>()>& attempt) {
    try {
        await(attempt());
    } catch (const MediaError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

class FakeRoomConnectionTest : public FakeRoomFixture {};

TEST_F(FakeRoomConnectionTest, JoinersSeeEachOtherAndOnlyLaterArrivalsAreAnnounced) {
    Client alice = join("alice");
    Client bob = join("bob");

    // Alice was there first, so she hears of bob; her own join is not announced to her.
    EXPECT_EQ(alice.log->matching("participant"), QStringList{"participantConnected:bob"});
    EXPECT_TRUE(bob.log->matching("participant").isEmpty()) << "participants already there come with the join";
    ASSERT_NE(bob.room->remoteParticipant("alice"), nullptr);
    // The fixture issues tokens with the upper-cased identity as display name, so name and
    // identity can be told apart.
    EXPECT_EQ(bob.room->remoteParticipant("alice")->name(), "ALICE");
    EXPECT_EQ(alice.room->localParticipant()->identity(), "alice");
    EXPECT_EQ(alice.room->name(), kRoom);
    EXPECT_EQ(alice.room->sid(), bob.room->sid());
    // The log is attached before connect() is called, which is why it catches the very first state
    // change.
    EXPECT_EQ(bob.log->events().first(), "connection:connecting");
    EXPECT_TRUE(bob.room->isConnected());
    EXPECT_EQ(hub.participantIdentities(kRoom), (QStringList{"alice", "bob"}));
}

TEST_F(FakeRoomConnectionTest, ConnectFailuresLeaveTheRoomDisconnected) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString url;
        bool validToken;
        QString error;
    };
    const std::vector<Case> cases = {
        {"unknown token", [] {}, kUrl, false, "invalid token"},
        {"injected once", [this] { hub.failNextConnect("server unreachable"); }, kUrl, true, "server unreachable"},
        {"address refused", [this] { hub.setConnectFailure("ws://down:7880", "connection refused"); }, "ws://down:7880",
         true, "connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // A fresh client per case keeps the state and the log of one failure out of the next.
        Client client = makeClient();
        const QString token = c.validToken ? hub.issueToken(kRoom, "carol") : QStringLiteral("forged");
        EXPECT_EQ(connectFailure([&] { return client.room->connect(c.url, token); }), c.error);
        EXPECT_EQ(client.room->connectionState(), ConnectionState::Disconnected);
        // Application code that reacts to a disconnection must not run for a room that never got
        // in.
        EXPECT_TRUE(client.log->matching("disconnected").isEmpty()) << "a failed connect is not a disconnection";
        EXPECT_TRUE(hub.participantIdentities(kRoom).isEmpty());
    }
    // The injected failure was for one attempt only.
    Client retry = makeClient();
    // A null string from connectFailure() means that this attempt went through.
    EXPECT_EQ(connectFailure([&] { return retry.room->connect(kUrl, hub.issueToken(kRoom, "carol")); }), QString());
}

TEST_F(FakeRoomConnectionTest, LeavingEndsTheTracksBeforeTheParticipant) {
    Client alice = join("alice");
    Client bob = join("bob");
    await(bob.local().setCameraEnabled(true));
    // Drops the events of bob's join and camera, so the comparison below covers his departure
    // alone.
    alice.log->clear();

    await(bob.room->disconnect());

    EXPECT_EQ(bob.log->matching("disconnected"), QStringList{"disconnected:client_initiated"});
    EXPECT_EQ(bob.room->connectionState(), ConnectionState::Disconnected);
    EXPECT_TRUE(bob.room->remoteParticipants().isEmpty());
    // The order matters to listeners: the track is unsubscribed, then unpublished, and the
    // participant goes last, so track handlers run before they are told that its owner has left.
    EXPECT_EQ(alice.log->events(), (QStringList{"trackUnsubscribed:bob:camera", "trackUnpublished:bob:camera",
                                                "participantDisconnected:bob"}));
    EXPECT_EQ(alice.room->remoteParticipant("bob"), nullptr);
}

TEST_F(FakeRoomConnectionTest, ServerSideDisconnectsCarryTheirReason) {
    Client alice = join("alice");
    Client bob = join("bob");

    hub.disconnectParticipant(kRoom, "bob");
    EXPECT_EQ(bob.log->matching("disconnected"), QStringList{"disconnected:participant_removed"});
    EXPECT_TRUE(alice.log->contains("participantDisconnected:bob"));

    // The same identity joining twice pushes out the first connection.
    Client alice2 = join("alice");
    // The first connection is told why it ended, while the hub still lists the identity once, now
    // held by the second client.
    EXPECT_EQ(alice.log->matching("disconnected"), QStringList{"disconnected:duplicate_identity"});
    EXPECT_TRUE(alice2.room->isConnected());
    EXPECT_EQ(hub.participantIdentities(kRoom), QStringList{"alice"});
}

TEST_F(FakeRoomConnectionTest, ReconnectIsAnnouncedAndKeepsTheRoom) {
    Client alice = join("alice");
    Client bob = join("bob");
    bob.log->clear();

    hub.simulateReconnect(kRoom, "bob");

    // The exact list shows that a reconnect raises no disconnected event and does not announce
    // alice again.
    EXPECT_EQ(bob.log->events(),
              (QStringList{"connection:reconnecting", "reconnecting", "connection:connected", "reconnected"}));
    EXPECT_NE(bob.room->remoteParticipant("alice"), nullptr);
}

TEST_F(FakeRoomConnectionTest, HeldConnectEndsByReleaseCancelOrTimeout) {
    // While this is on, a connect stays pending, so each of the three clients below shows a
    // different way out of the wait.
    hub.holdConnects(true);

    Client released = makeClient();
    // The task is kept instead of awaited at once, so the state can be examined while the connect
    // is held.
    auto pending = released.room->connect(kUrl, hub.issueToken(kRoom, "alice"));
    EXPECT_EQ(released.room->connectionState(), ConnectionState::Connecting);
    // A zero timer fires only when the event loop runs, which happens inside await(), so the
    // release reaches a connect that is already being waited for.
    QTimer::singleShot(0, &hub, [this] { hub.releaseHeldConnects(); });
    await(std::move(pending));
    EXPECT_TRUE(released.room->isConnected());

    Client cancelled = makeClient();
    auto cancelledConnect = cancelled.room->connect(kUrl, hub.issueToken(kRoom, "bob"));
    QTimer::singleShot(0, &hub, [&] { cancelled.room->disconnect(); });
    // The connect is already running, so this coroutine merely takes over the stored task and lets
    // connectFailure() await it.
    EXPECT_EQ(connectFailure([&]() -> QCoro::Task<void> { co_await std::move(cancelledConnect); }),
              "connect cancelled");
    EXPECT_EQ(cancelled.room->connectionState(), ConnectionState::Disconnected);

    Client slow = makeClient();
    ConnectOptions bounded;
    // Nothing releases or cancels this connect, so the 20 ms limit is what ends it.
    bounded.timeout = std::chrono::milliseconds(20);
    EXPECT_EQ(connectFailure([&] { return slow.room->connect(kUrl, hub.issueToken(kRoom, "carol"), bounded); }),
              "connect timed out");
    EXPECT_EQ(hub.participantIdentities(kRoom), QStringList{"alice"});
}

TEST_F(FakeRoomConnectionTest, CallsNeedAConnectedRoom) {
    Client alice = join("alice");
    // Keeps the participant reachable after the room has disconnected, to show that calls on it
    // fail rather than do nothing.
    auto local = alice.room->localParticipant();
    await(alice.room->disconnect());

    EXPECT_THROW(await(local->setMicrophoneEnabled(true)), MediaError);
    EXPECT_THROW(await(local->publishData("x", true, "t")), MediaError);

    // Disposal is final: unlike a disconnected room, a disposed one refuses even a valid token.
    alice.room->dispose();
    EXPECT_TRUE(alice.room->isDisposed());
    EXPECT_EQ(connectFailure([&] { return alice.room->connect(kUrl, hub.issueToken(kRoom, "alice")); }),
              "room disposed");
}

TEST_F(FakeRoomConnectionTest, DataGoesToTheOthersWithItsTopicAndSender) {
    Client alice = join("alice");
    Client bob = join("bob");
    Client carol = join("carol");

    await(alice.local().publishData("{\"open\":true}", true, "wb-state"));
    // The last argument restricts delivery to carol, so alice, who would otherwise be a recipient,
    // must see nothing.
    await(bob.local().publishData("p", false, "wb-draw", {"carol"}));

    EXPECT_EQ(bob.log->matching("data"), QStringList{"data:alice:wb-state:{\"open\":true}"});
    EXPECT_EQ(carol.log->matching("data"),
              (QStringList{"data:alice:wb-state:{\"open\":true}", "data:bob:wb-draw:p"}));
    EXPECT_TRUE(alice.log->matching("data").isEmpty()) << "a sender does not hear itself";

    // Server data has no participant behind it, so the pointer stays null. It starts out null too,
    // so the log entry checked last is what proves that the data arrived.
    std::shared_ptr<RemoteParticipant> sender;
    QObject::connect(bob.room.get(), &MediaRoom::dataReceived, bob.room.get(),
                     [&](const QByteArray&, const QString&, std::shared_ptr<RemoteParticipant> p) { sender = p; });
    hub.sendServerData(kRoom, "notice", "server");
    EXPECT_EQ(sender, nullptr);
    EXPECT_TRUE(bob.log->contains("data::server:notice"));
}

TEST_F(FakeRoomConnectionTest, ActiveSpeakersNameLocalAndRemoteParticipants) {
    Client alice = join("alice");
    Client bob = join("bob");

    // Order carries the loudness: bob comes first and gets the higher audio level. An identity
    // that is not in the room is left out of the event and of activeSpeakers().
    hub.setActiveSpeakers(kRoom, {"bob", "alice", "nobody"});

    EXPECT_EQ(alice.log->matching("activeSpeakers"), QStringList{"activeSpeakers:bob,alice"});
    ASSERT_EQ(alice.room->activeSpeakers().size(), 2);
    EXPECT_TRUE(alice.room->activeSpeakers()[1]->isLocal());
    EXPECT_TRUE(alice.room->remoteParticipant("bob")->isSpeaking());
    EXPECT_GT(alice.room->remoteParticipant("bob")->audioLevel(), alice.room->localParticipant()->audioLevel());

    // An empty list ends the speaking state of those named before and is itself announced, as an
    // event with no names.
    hub.setActiveSpeakers(kRoom, {});
    EXPECT_FALSE(alice.room->remoteParticipant("bob")->isSpeaking());
    EXPECT_EQ(bob.log->matching("activeSpeakers").last(), "activeSpeakers:");
}
