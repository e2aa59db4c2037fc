/*
 * Plays the server side of signalling for tests: a WebSocket client that connects becomes the
 * current peer and at once gets the stored join response, and its binary messages are parsed and
 * kept. send() addresses the newest peer. Connections and messages arrive through the event loop,
 * so a test must let it run between steps.
 */
#include "tests/integration/media_livekit/scripted_signal_server.h"

#include "engine/media/media_error.h"
#include "engine/media/media_room.h"

#include <QHostAddress>

namespace livekit_test {

ScriptedSignalServer::ScriptedSignalServer(livekit::JoinResponse join)
    : server_(QStringLiteral("signal"), QWebSocketServer::NonSecureMode), join_(std::move(join)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
        while (QWebSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&server_);
            peer_ = socket;
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, &server_, [this](const QByteArray& bytes) {
                livekit::SignalRequest request;
                if (request.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size())))
                    received_.append(request);
            });
            livekit::SignalResponse response;
            *response.mutable_join() = join_;
            send(response);
        }
    });
}

void ScriptedSignalServer::send(const livekit::SignalResponse& response, quint64 frameSize) {
    if (!peer_) return;
    const std::string bytes = response.SerializeAsString();
    // Set before sending, because it decides how this message is split: 1000 bytes at a frame size
    // of 400 leave as frames of 400, 400 and 200.
    peer_->setOutgoingFrameSize(frameSize);
    peer_->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QCoro::Task<void> connectUntilCancelled(std::shared_ptr<engine::media::MediaRoom> room, QString url, bool* ended) {
    // Only a MediaError counts as an end here; another exception leaves *ended as it was. The flag
    // is written after the suspension, so it must outlive the coroutine.
    try {
        co_await room->connect(url, QStringLiteral("token"));
    } catch (const engine::media::MediaError&) {
    }
    *ended = true;
}

engine::media::LiveKitEngineOptions silentLoopbackOptions() {
    engine::media::LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = engine::media::LiveKitEngineOptions::AudioInput::Silence;
    options.playAudio = false;
    return options;
}

}  // namespace livekit_test
