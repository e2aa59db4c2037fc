#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QWebSocket>
#include <chrono>
#include <optional>

namespace server_tests {

// A WebSocket peer that records every frame it receives.
class WsTestClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{5000};

    WsTestClient();

    // True once the upgrade succeeded; false when it was refused or timed out.
    bool open(const QString& hostWithPort, const QString& token);
    bool isConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool waitForDisconnected();
    void send(const QString& event, const QJsonObject& data = QJsonObject());

    // The data of the first not yet taken frame with this event, waiting for it if needed.
    std::optional<QJsonObject> take(const QString& event,
                                    std::chrono::milliseconds timeout = kTimeout);
    int count(const QString& event) const;
    const QList<QJsonObject>& frames() const { return frames_; }

private:
    QWebSocket socket_;
    QList<QJsonObject> frames_;
    bool ended_ = false;  // refused, failed or closed since the last open()
    QList<qsizetype> takenIndexes_;
};

}  // namespace server_tests
