/*
 * Builds one client by hand in the order its parts need each other: stored address and tokens
 * first, then the refresher and HTTP client that use them, then the WebSocket and media engine,
 * and last the container whose overrides hand them to the meeting room. The constructor blocks
 * until the WebSocket's connect has finished. After that watch() or open() picks the meeting, and
 * room() and state() read it back from the container. The destructor releases the container before
 * the clients its providers refer to.
 */
#include "tests/integration/meeting_media/meeting_member.h"

#include <QTest>

#include "engine/media/media_room.h"
#include "engine/storage/memory_credential_store.h"
#include "features/meeting/providers/meeting_api_room_remote.h"
#include "features/meeting/providers/meeting_room_remote.h"
#include "features/meeting/providers/meeting_room_socket.h"
#include "features/meeting/providers/ws_meeting_room_socket.h"
#include "tests/support/await.h"

namespace app::testing {

using namespace std::chrono_literals;
using engine::media::LiveKitEngineOptions;
using engine::media::LiveKitMediaEngine;
using testing_support::await;
using testing_support::waitUntil;

LiveKitEngineOptions MeetingMember::syntheticOptions(LiveKitEngineOptions::AudioInput audio) {
    LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = audio;
    options.playAudio = false;
    options.cpuAdaptation = false;
    return options;
}

MeetingMember::MeetingMember(testserver::TestServer& server, qint64 userId,
                             LiveKitEngineOptions options)
    : userId(userId) {
    await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), server.hostWithPort()));
    config_ = std::make_unique<ServerConfig>(prefs_);
    tokens_ =
        std::make_unique<TokenStorage>(prefs_, std::make_shared<engine::MemoryCredentialStore>());
    refresher_ = std::make_unique<TokenRefresher>(*tokens_, *config_);
    dio_ = createDio(*config_, *tokens_, *refresher_);
    const auto pair = server.issueTokens(userId);
    // Must be done before connect() below: the WebSocket client is given the token storage, not
    // the pair.
    await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    api_ = std::make_unique<MeetingApi>(*dio_);
    WsClient::Settings ws;
    ws.backoffUnit = 20ms;
    ws.jitter = [] { return 0.0; };
    ws_ = std::make_unique<WsClient>(
        *tokens_, *config_, [this] { return refresher_->refreshAccessToken(); }, ws);
    await(ws_->connect());

    engine_ = std::make_unique<LiveKitMediaEngine>(options);
    LiveKitMediaEngine* engine = engine_.get();
    env_->currentUserId = [userId] { return userId; };
    // The aliasing constructor over an empty shared_ptr makes a pointer without a control block,
    // so dropping its last copy deletes nothing and engine_ stays the sole owner.
    env_->mediaEngine = [engine] {
        // Not owned: the member outlives its rooms.
        return std::shared_ptr<engine::media::MediaEngine>(std::shared_ptr<void>{}, engine);
    };
    env_->baseRoomOptions = [] {
        engine::media::RoomOptions o;
        o.adaptiveStream = false;
        o.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
        return o;
    };
    env_->normalizeMediaAddress = [](QString url) { return url; };
    // The remote looks api_ up through this on each call, while the socket binds *ws_ right here,
    // so ws_ must exist by now and both must outlive the container.
    container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
        meetingRoomRemoteProvider.overrideWithValue(
            std::make_shared<MeetingApiRoomRemote>([this]() -> MeetingApi& { return *api_; })),
        meetingRoomSocketProvider.overrideWithValue(std::make_shared<WsMeetingRoomSocket>(*ws_)),
        meetingRoomEnvironmentProvider.overrideWithValue(env_),
    });
}

MeetingMember::~MeetingMember() {
    close();
    container_.reset();
    // Runs the event loop for 20 ms, so that work queued by the container's disposal can finish
    // while the WebSocket, API and engine still exist.
    QTest::qWait(20);
    ws_.reset();
    api_.reset();
    engine_.reset();
    dio_.reset();
    refresher_.reset();
    tokens_.reset();
}

bool MeetingMember::online() const {
    return ws_ && ws_->status() == WsStatus::connected;
}

void MeetingMember::watch(qint64 meetingId) {
    // room() and state() dereference this, so they may be called only after watch() or open().
    params_ = MeetingRoomParams{meetingId, std::nullopt};
    watch_ = container_->listen(meetingRoomProvider(*params_),
                                [](const MeetingRoomState&, const MeetingRoomState&) {});
}

bool MeetingMember::open(qint64 meetingId, std::chrono::milliseconds timeout) {
    watch(meetingId);
    return waitUntil(
        [this] {
            // Read again on each poll. The status alone is not enough: the media room must also
            // exist and be connected.
            const MeetingRoomState& s = state();
            return s.status == RoomStatus::connected && s.room && s.room->isConnected();
        },
        timeout);
}

MeetingRoomNotifier& MeetingMember::room() {
    return container_->read(meetingRoomProvider(*params_));
}

void MeetingMember::close() {
    watch_.cancel();
}

}  // namespace app::testing
