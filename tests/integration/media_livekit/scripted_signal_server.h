#pragma once

#include "engine/media/livekit/livekit_engine_options.h"
#include "livekit.pb.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

namespace engine::media {
class MediaRoom;
}

// A signalling server on 127.0.0.1: it answers a socket with a join response for "me", then sends
// whatever a test gives it, and keeps what the client sends.
class ScriptedSignalServer {
public:
    explicit ScriptedSignalServer(livekit::JoinResponse join);

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort()); }
    bool hasPeer() const { return peer_ != nullptr; }
    const QList<livekit::SignalRequest>& requests() const { return requests_; }

    // In frames of at most frameSize bytes.
    void send(const livekit::SignalResponse& response, quint64 frameSize = 512 * 1024);

private:
    QWebSocketServer server_;
    livekit::JoinResponse join_;
    QPointer<QWebSocket> peer_;
    QList<livekit::SignalRequest> requests_;
};

// A join response that makes the client "me" in a room of its own.
livekit::JoinResponse joinAsMe();

// A media engine for a client of the scripted server: loopback only, synthetic and silent.
engine::media::LiveKitEngineOptions scriptedClientOptions();

// Connects until the connect ends (the fixture offers no media connection, so only a cancel or
// a dispose ends it), then sets *ended.
QCoro::Task<void> connectUntilCancelled(std::shared_ptr<engine::media::MediaRoom> room, QString url, bool* ended);
