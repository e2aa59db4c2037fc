/*
 * Builds a complete call client without a user interface and offers the waits that tests need to
 * follow a call. The constructor overrides two providers, so that the call controller sends and
 * receives over the container's WebSocket client, while pages, toasts and rings end up in the
 * client's counters and lists. signIn() has to succeed before a call can be made. The wait methods
 * poll the controller's state and its media room until a condition holds or time runs out.
 */
#include "call_client.h"

#include <QElapsedTimer>

#include "core/network/ws_client.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "engine/notify/sound_player.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/call/widgets/call_tracks.h"
#include "features/meeting/services/media_room_address.h"
#include "tests/integration/call_e2e/synthetic_media_engine.h"
#include "tests/support/await.h"

using namespace app;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Notes each sound instead of playing it. It writes into the client it was made for and must not
// outlive it.
class RecordingPlayer : public engine::SoundPlayer {
public:
    explicit RecordingPlayer(CallClient& client) : client_(client) {}
    void play(const QString& path) override { client_.rings.append(path); }
    void stop() override { ++client_.ringStops; }

private:
    CallClient& client_;
};

}  // namespace

CallClient::CallClient(const QString& userName, const QString& password)
    : user(userName), password_(password) {
    // The tokens are loaded before the container exists, so that whatever reads them there finds
    // the storage ready.
    tokens_ = std::make_shared<TokenStorage>(prefs_, nullptr);
    await(tokens_->load());

    engine_ = std::make_unique<engine::media::LiveKitMediaEngine>(
        testing_media::syntheticEngineOptions());

    container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
        tokenStorageProvider.overrideWithValue(tokens_),
        callControllerProvider.overrideWith([this](engine::Ref& ref) {
            // The controller and the WebSocket client live in the same container, and the links
            // below keep only this pointer.
            WsClient* ws = &ref.read(wsClientProvider);
            return std::make_shared<CallController>(CallController::Links{
                .send = [ws](const QString& e, const QJsonObject& d) { return ws->send(e, d); },
                .on = [ws](const QString& e, const WsHandlerId& h) { ws->on(e, h); },
                .off = [ws](const QString& e, const WsHandlerId& h) { ws->off(e, h); },
                .openCallPage = [this] { ++pagesOpened; },
                .notifyIncomingCall =
                    [this](const QString& body, const QString& title) {
                        // Title and body share one entry, so a call from Alice is recorded as
                        // "Alice|" followed by the body.
                        toasts.append(title + u'|' + body);
                    },
                .cancelIncomingCall = [this] { ++toastsCancelled; },
                .inBackground = [] { return false; },
                .bringToFront = [] {},
                .createRoom =
                    [this] {
                        engine::media::RoomOptions room;
                        // LiveKit's adaptive streaming fits a video to the view that shows it. No
                        // view exists here, so it is off and frames keep coming to a bare sink.
                        room.adaptiveStream = false;
                        room.defaultCameraCaptureOptions.deviceId =
                            engine::media::LiveKitMediaEngine::kSyntheticCameraId;
                        // Noise suppression may treat a steady test tone as noise, and gain
                        // control would change its level; either could keep the peer from being
                        // heard as speaking.
                        room.defaultAudioCaptureOptions.noiseSuppression = false;
                        room.defaultAudioCaptureOptions.autoGainControl = false;
                        return engine_->createRoom(room);
                    },
                .applyMicInput = []() -> QCoro::Task<void> { co_return; },
                .normalizeUrl = [](const QString& url) { return normalizeMediaRoomAddress(url); },
                .clock = {},
                .ring = {.makePlayer = [this] { return std::make_unique<RecordingPlayer>(*this); },
                         .fileExists = {},
                         .assetPath = [](const QString& rel) { return rel; },
                         .inMeeting = [] { return false; }},
            });
        }),
    });
}

// The container goes first: its controller may still hold a room made by engine_, and its
// callbacks write to this client's members.
CallClient::~CallClient() {
    container_.reset();
    engine_.reset();
}

WsClient& CallClient::ws() {
    return container_->read(wsClientProvider);
}

bool CallClient::signIn() {
    // The controller listens from the start, as the root view makes it do.
    controller();
    // A refused login returns at once; only a successful one is followed by the wait for the
    // socket.
    if (!await(container_->read(authProvider).login(user, password_))) return false;
    return waitUntil([&] { return ws().status() == WsStatus::connected; },
                     std::chrono::seconds(10));
}

// Looks at the current phase only, so a phase that comes and goes between two polls is missed. It
// returns at once if the phase is already reached.
bool CallClient::waitForPhase(CallPhase phase, int timeoutMs) {
    return waitUntil([&] { return state().phase == phase; }, std::chrono::milliseconds(timeoutMs));
}

// The time covers finding the track as well as the first frame. Since 0 is a valid result, callers
// test for >= 0.
qint64 CallClient::waitForPeerFrame(qint64 peerUserId, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    CallFrameProbe probe;
    std::shared_ptr<engine::media::VideoTrack> track;
    const bool seen = waitUntil(
        [&] {
            // The room or the peer's track may not be there yet, so the lookup is repeated until
            // it succeeds; after that the same track is kept, and the probe is attached just once.
            if (!track) {
                track = peerVideoTrack(state().room.get(), peerUserId);
                if (track) track->addSink(&probe);
            }
            return probe.frames > 0;
        },
        std::chrono::milliseconds(timeoutMs));
    // The probe lives on this stack frame, so the track must let go of it before the method
    // returns, also after a timeout.
    if (track) track->removeSink(&probe);
    return seen ? timer.elapsed() : -1;
}

bool CallClient::hearsPeer(qint64 peerUserId, int timeoutMs) {
    // Participants are named after their user id in the room: user 7 is "u-7".
    const QString identity = QStringLiteral("u-%1").arg(peerUserId);
    return waitUntil(
        [&] {
            // The copy keeps the room alive during this poll, even if the call ends.
            const auto room = state().room;
            if (!room) return false;
            const auto peer = room->remoteParticipant(identity);
            if (!peer) return false;
            bool subscribed = false;
            for (const auto& p : peer->remoteAudioTrackPublications())
                if (p->track()) subscribed = true;
            bool speaking = false;
            for (const auto& s : room->activeSpeakers())
                if (s && s->identity() == identity) speaking = true;
            // Both have to hold in the same poll: a subscribed track alone may be silent, and a
            // speaker may be reported before its track has arrived.
            return subscribed && speaking;
        },
        std::chrono::milliseconds(timeoutMs));
}
