#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class SfuProcess;

// A peer on the official LiveKit Node SDK (node/peer.mjs) in a room of the test server. It reports
// what it sees as events ({"event": name, ...}); commands go to it the same way.
class SdkPeer {
public:
    struct Options {
        QString room;
        QString identity;
        // Empty publishes nothing; otherwise a tone and a camera of this size ("640x480").
        QString videoSize = QStringLiteral("640x480");
        // The peer: the Node SDK (peer.mjs), or the JavaScript client in headless Chromium
        // (browser_peer.mjs, which publishes the browser's fake camera and microphone).
        QString script = QStringLiteral("peer.mjs");
    };

    // Where the SDK was installed (the build's install step) and why it is missing if it is.
    static QString installDir();
    // Empty when the SDK is there; otherwise why not. unreachable tells whether the reason is
    // only that the npm registry cannot be reached (then the tests are skipped, not failed).
    static QString unavailableReason(bool* unreachable);
    // The same for the browser peer: the JavaScript client and a Chromium to run it.
    static QString browserUnavailableReason(bool* unreachable);

    SdkPeer(const SfuProcess& sfu, const Options& options);
    ~SdkPeer();

    QString identity() const { return identity_; }
    bool isRunning() const { return process_->state() == QProcess::Running; }

    // The first event named name for which match holds, waiting for it; an empty object if none
    // came.
    QJsonObject waitFor(const QString& name,
                        const std::function<bool(const QJsonObject&)>& match = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(15));
    QList<QJsonObject> events(const QString& name) const;
    void publishData(const QString& payload, const QString& topic, bool reliable);
    // Leaves the room and waits for the peer to end.
    void leave();
    // Everything the peer printed that was not an event (the SDK's log), for failure messages.
    QString log() const { return log_; }

private:
    void readLines();

    std::unique_ptr<QProcess> process_;
    QString identity_;
    QByteArray pending_;
    QList<QJsonObject> events_;
    QString log_;
};
