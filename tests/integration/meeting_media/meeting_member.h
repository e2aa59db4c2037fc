#pragma once

#include <QString>
#include <chrono>
#include <memory>

#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/network/ws_client.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/media/livekit/livekit_engine_options.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/services/meeting_api.h"
#include "tests/server/test_server.h"

namespace app::testing {

// One signed-in client of the test server in a meeting, as the application builds it: its own
// settings, tokens, shared HTTP client, WebSocket, media client and meeting room. The join goes
// over REST, and the media room is the one the join reply names, with its token.
class MeetingMember {
public:
    MeetingMember(testserver::TestServer& server, qint64 userId,
                  engine::media::LiveKitEngineOptions options);
    ~MeetingMember();
    MeetingMember(const MeetingMember&) = delete;
    MeetingMember& operator=(const MeetingMember&) = delete;

    // False when the WebSocket did not connect.
    bool online() const;
    // Starts watching the meeting's room, which starts its join.
    void watch(qint64 meetingId);
    // Opens the meeting's room; true once it is connected to the meeting and its media room.
    bool open(qint64 meetingId, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    MeetingRoomNotifier& room();
    const MeetingRoomState& state() { return room().state(); }
    // Stops watching the room, which disposes it.
    void close();

    engine::media::LiveKitMediaEngine& engine() { return *engine_; }
    // The member's state container, for the screens a test builds over its room.
    engine::ProviderContainer& container() { return *container_; }
    const qint64 userId;
    QString identity() const { return QStringLiteral("u-%1").arg(userId); }

    // A client on loopback with a synthetic camera and screen, playing nothing.
    static engine::media::LiveKitEngineOptions syntheticOptions(
        engine::media::LiveKitEngineOptions::AudioInput audio);

private:
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::unique_ptr<ServerConfig> config_;
    std::unique_ptr<TokenStorage> tokens_;
    std::unique_ptr<TokenRefresher> refresher_;
    std::shared_ptr<HttpClient> dio_;
    std::unique_ptr<MeetingApi> api_;
    std::unique_ptr<WsClient> ws_;
    std::unique_ptr<engine::media::LiveKitMediaEngine> engine_;
    std::shared_ptr<MeetingRoomEnvironment> env_ = std::make_shared<MeetingRoomEnvironment>();
    std::unique_ptr<engine::ProviderContainer> container_;
    std::optional<MeetingRoomParams> params_;
    engine::Subscription watch_;
};

}  // namespace app::testing
