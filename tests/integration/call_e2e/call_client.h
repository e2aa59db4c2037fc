#pragma once

#include <QStringList>
#include <memory>

#include "core/storage/token_storage.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/video_sink.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/call/providers/call_controller.h"

namespace app {
class WsClient;
}

// Counts the frames of a track.
class CallFrameProbe : public engine::media::VideoSink {
public:
    void onFrame(const engine::media::VideoFrame&) override { ++frames; }
    QSize displaySize() const override { return {640, 360}; }
    int frames = 0;
};

// One user of the client as the application runs it: its own preferences, tokens, HTTP client,
// WebSocket and call controller in a provider container of its own, signed in over REST, and a
// LiveKit media engine of its own (synthetic camera, a test tone for the microphone) for the call's
// room. What the controller asks of the desktop (the page, the toast, the ring) is recorded.
class CallClient {
public:
    CallClient(const QString& user, const QString& password);
    ~CallClient();

    // Signs in and waits for the WebSocket; false when either fails.
    bool signIn();

    app::CallController& controller() { return container_->read(app::callControllerProvider); }
    const app::CallState& state() { return controller().state(); }
    app::WsClient& ws();
    bool waitForPhase(app::CallPhase phase, int timeoutMs = 15000);
    // Waits for a frame of the peer's camera, counted from now; the time it took in ms, or -1.
    qint64 waitForPeerFrame(qint64 peerUserId, int timeoutMs = 15000);
    // The peer's microphone is subscribed here and the media server hears it speak.
    bool hearsPeer(qint64 peerUserId, int timeoutMs = 15000);

    QString user;
    int pagesOpened = 0;
    QStringList toasts;
    int toastsCancelled = 0;
    QStringList rings;
    int ringStops = 0;

private:
    QString password_;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::shared_ptr<app::TokenStorage> tokens_;
    std::unique_ptr<engine::media::LiveKitMediaEngine> engine_;
    std::unique_ptr<engine::ProviderContainer> container_;
};
