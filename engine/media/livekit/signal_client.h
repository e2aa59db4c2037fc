#pragma once

#include "livekit.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

class QNetworkReply;
class QWebSocket;

namespace engine::media {

class PendingOperation;

// The signalling connection: one protobuf message per binary WebSocket frame, at <url>/rtc,
// protocol 16. Keeps itself alive with pings and reports when the connection is lost.
class SignalClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kProtocolVersion = 16;

    struct JoinParams {
        bool autoSubscribe = true;
        bool adaptiveStream = true;
        QString sdkVersion;
        // Set to resume the session of this participant after a lost connection.
        QString resumeParticipantSid;
    };

    explicit SignalClient(QObject* parent = nullptr);
    ~SignalClient() override;

    // Opens the socket and waits for the join (or, when resuming, the reconnect) response, or
    // the leave by which the server refuses after the upgrade (the socket is then closed).
    // Throws MediaError with the server's reason when it refuses the upgrade itself.
    QCoro::Task<livekit::SignalResponse> connect(QString url, QString token, JoinParams params,
                                                 std::chrono::milliseconds timeout);
    // Closes without reporting a lost connection.
    void close();
    bool isOpen() const;
    // Pings every interval; no answer within the timeout counts as a lost connection.
    void startPing(int intervalSeconds, int timeoutSeconds);

    void send(const livekit::SignalRequest& request);
    // Tells the server the participant leaves for good; nothing when the socket is not open.
    void leave();
    // Messages after the first are held from connect() until this call, so that the room can
    // set itself up for them first.
    void releaseMessages();

    // The signalling address for a room address: ws(s)://host[:port][/path]/rtc.
    static QUrl signalUrl(const QString& url);

signals:
    void message(std::shared_ptr<const livekit::SignalResponse> response);
    // The socket closed or went silent; not emitted after close().
    void connectionLost(QString reason);

public slots:
    // Makes a connect() under way fail.
    void cancel(QString reason);

private:
    void onBinary(const QByteArray& data);
    void onDisconnected();
    QCoro::Task<QString> validate(QUrl url, QString token);

    QPointer<QWebSocket> socket_;
    QTimer pingTimer_;
    qint64 lastPongMs_ = 0;
    int pingTimeoutSeconds_ = 0;
    bool connecting_ = false;
    bool cancelled_ = false;  // the connect under way was called off
    QPointer<QNetworkReply> validating_;  // the question to the validate address under way
    bool closing_ = false;
    std::shared_ptr<const livekit::SignalResponse> firstResponse_;
    std::shared_ptr<PendingOperation> connectOp_;
    bool holding_ = false;
    QList<std::shared_ptr<const livekit::SignalResponse>> held_;
};

}  // namespace engine::media

Q_DECLARE_METATYPE(std::shared_ptr<const livekit::SignalResponse>)
