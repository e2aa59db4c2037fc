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

namespace livekit_test {

// A signalling server on 127.0.0.1: it answers a socket with the given join response, then sends
// whatever a test gives it, and keeps what the client sends.
class ScriptedSignalServer {
public:
    explicit ScriptedSignalServer(livekit::JoinResponse join);

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort()); }
    bool hasPeer() const { return peer_ != nullptr; }

    // In frames of at most frameSize bytes.
    void send(const livekit::SignalResponse& response, quint64 frameSize = 512 * 1024);
    // What the client sent, in order.
    const QList<livekit::SignalRequest>& received() const { return received_; }

private:
    QWebSocketServer server_;
    livekit::JoinResponse join_;
    QPointer<QWebSocket> peer_;
    QList<livekit::SignalRequest> received_;
};

// Connects the room until the connect ends either way (the scripted server offers no media
// connection, so it ends when the room is disposed); sets *ended then.
QCoro::Task<void> connectUntilCancelled(std::shared_ptr<engine::media::MediaRoom> room, QString url, bool* ended);

// A media client on loopback with a synthetic camera, silent and playing nothing.
engine::media::LiveKitEngineOptions silentLoopbackOptions();

}  // namespace livekit_test
