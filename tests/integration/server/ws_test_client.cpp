/*
 * Wraps a QWebSocket so that tests can be written as straight-line code. Socket signals append
 * frames and set an end flag, and the waiting methods poll that state through waitUntil. Frames
 * are kept across a reopen, and taking one only marks its index, so counting still sees it.
 */
#include "ws_test_client.h"

#include "tests/support/await.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QUrl>
#include <QUrlQuery>

namespace server_tests {

WsTestClient::WsTestClient() {
    socket_.setProxy(QNetworkProxy::NoProxy);
    connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        frames_.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    // QWebSocket has both a getter and a signal called error, so the signal has to be picked by
    // its signature.
    connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this] { ended_ = true; });
    connect(&socket_, &QWebSocket::disconnected, this, [this] { ended_ = true; });
}

bool WsTestClient::open(const QString& hostWithPort, const QString& token) {
    QUrl url(QStringLiteral("ws://") + hostWithPort + QStringLiteral("/ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    url.setQuery(query);
    // A flag left from the previous connection would end the wait below at once.
    ended_ = false;
    socket_.open(url);
    testing_support::waitUntil([this] { return ended_ || isConnected(); }, kTimeout);
    return isConnected();
}

bool WsTestClient::waitForDisconnected() {
    return testing_support::waitUntil(
        [this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, kTimeout);
}

void WsTestClient::send(const QString& event, const QJsonObject& data) {
    const QJsonObject frame{
        {"event", event}, {"data", data}, {"timestamp", QDateTime::currentMSecsSinceEpoch()}};
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

std::optional<QJsonObject> WsTestClient::take(const QString& event,
                                              std::chrono::milliseconds timeout) {
    std::optional<QJsonObject> found;
    testing_support::waitUntil(
        [&] {
            // Scanning from the oldest frame hands out equal events in order of arrival. Stored
            // indexes stay valid because frames are only ever appended.
            for (qsizetype i = 0; i < frames_.size(); ++i) {
                if (takenIndexes_.contains(i) || frames_[i].value("event").toString() != event)
                    continue;
                takenIndexes_.append(i);
                found = frames_[i].value("data").toObject();
                return true;
            }
            return false;
        },
        timeout);
    return found;
}

int WsTestClient::count(const QString& event) const {
    return int(std::count_if(frames_.cbegin(), frames_.cend(), [&](const QJsonObject& f) {
        return f.value("event").toString() == event;
    }));
}

}  // namespace server_tests
