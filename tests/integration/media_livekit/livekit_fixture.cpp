/*
 * Gives a suite one shared media server, and each test a fresh room name and clients with made-up
 * cameras, screens and microphones. A client is built by makeClient and connected by join, and its
 * event log is attached before the connect, so nothing is missed. The helpers ending in AtServer
 * ask the server itself, not a client. Joins and those queries use the current value of room, so a
 * test that changes it moves both to the new room.
 */
#include "livekit_fixture.h"

#include "engine/media/remote_track_publication.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

#include <QJsonArray>
#include <QUuid>

using namespace engine::media;

SfuProcess* LiveKitFixture::sfu = nullptr;

// The log points into the room, so it goes first and records nothing of the dispose. The room is
// disposed explicitly because others may still share it, and the engine that made it goes last.
LiveKitFixture::Client::~Client() {
    log.reset();
    if (room) room->dispose();
    room.reset();
    engine.reset();
}

void LiveKitFixture::SetUpTestSuite() { sfu = new SfuProcess(); }

void LiveKitFixture::TearDownTestSuite() {
    delete sfu;
    sfu = nullptr;
}

void LiveKitFixture::SetUp() {
    // A server that did not start shows as an empty URL. That is looked at in each test, as the
    // suite's set-up only creates the server.
    if (sfu->url().isEmpty()) QUENLO_MISSING("the media test server: " + sfu->error().toStdString());
    // Eight hex digits of a new UUID keep tests on the shared server out of each other's rooms.
    room = QStringLiteral("room-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

std::unique_ptr<LiveKitFixture::Client> LiveKitFixture::makeClient(bool speaking) {
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = speaking ? LiveKitEngineOptions::AudioInput::SyntheticTone : LiveKitEngineOptions::AudioInput::Silence;
    options.playAudio = false;
    // The layer checks watch the server's switching, not how a loaded CI machine's encoder copes.
    options.cpuAdaptation = false;
    auto client = std::make_unique<Client>();
    client->engine = std::make_unique<LiveKitMediaEngine>(options);
    RoomOptions roomOptions;
    // With this off, the received layer follows setVideoQuality and not the display size a sink
    // reports.
    roomOptions.adaptiveStream = false;
    // Read when the client is made: changing the fixture's flag later leaves existing clients as
    // they are.
    roomOptions.dynacast = dynacast;
    roomOptions.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
    roomOptions.defaultScreenShareCaptureOptions.sourceId = LiveKitMediaEngine::kSyntheticScreenId;
    // The test tone is steady: noise suppression would take it for noise.
    roomOptions.defaultAudioCaptureOptions.noiseSuppression = false;
    roomOptions.defaultAudioCaptureOptions.autoGainControl = false;
    client->room = client->engine->createRoom(roomOptions);
    client->log = std::make_unique<MediaRoomEventLog>(client->room.get());
    return client;
}

std::unique_ptr<LiveKitFixture::Client> LiveKitFixture::join(const QString& identity, bool speaking) {
    auto client = makeClient(speaking);
    // The display name is the identity in capitals: "alice" joins as "ALICE".
    testing_support::await(client->room->connect(sfu->url(), sfu->token(room, identity, identity.toUpper())));
    return client;
}

std::shared_ptr<RemoteTrackPublication> LiveKitFixture::waitForPublication(const Client& viewer, const QString& identity,
                                                                           const QString& name) {
    // Stays null when the participant or the publication does not appear within ten seconds, so
    // callers check it before use.
    std::shared_ptr<RemoteTrackPublication> found;
    testing_support::waitUntil([&] {
        auto p = viewer.room->remoteParticipant(identity);
        if (!p) return false;
        for (const auto& pub : p->remoteTrackPublications()) {
            if (pub->name() == name) found = pub;
        }
        return found != nullptr;
    }, std::chrono::seconds(10));
    return found;
}

// The array is empty both when the participant has no tracks and when the server does not know the
// participant or the room.
QJsonArray LiveKitFixture::tracksAtServer(const QString& identity) const {
    for (const auto& r : sfu->rooms().value("rooms").toArray()) {
        if (r.toObject().value("name").toString() != room) continue;
        for (const auto& p : r.toObject().value("participants").toArray()) {
            if (p.toObject().value("identity").toString() == identity) return p.toObject().value("tracks").toArray();
        }
    }
    return {};
}

QStringList LiveKitFixture::subscriptionsAtServer(const QString& identity) const {
    QStringList out;
    for (const auto& r : sfu->rooms().value("rooms").toArray()) {
        if (r.toObject().value("name").toString() != room) continue;
        for (const auto& p : r.toObject().value("participants").toArray()) {
            if (p.toObject().value("identity").toString() != identity) continue;
            for (const auto& sub : p.toObject().value("subscriptions").toArray())
                out << sub.toObject().value("track").toString();
        }
    }
    // Sorted, so that tests can compare whole lists whatever order the server reports.
    out.sort();
    return out;
}

QStringList LiveKitFixture::layersAtServer(const QString& identity, const QString& trackName) const {
    // Also empty while the track is unknown to the server, so a test for "no layers" should first
    // have seen some.
    QStringList out;
    for (const auto& t : tracksAtServer(identity)) {
        if (t.toObject().value("name").toString() != trackName) continue;
        for (const auto& l : t.toObject().value("layers").toArray()) out.append(l.toString());
    }
    out.sort();
    return out;
}
