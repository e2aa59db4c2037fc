#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <memory>

#include "tests/integration/media_livekit/sfu_ice.h"

// The LiveKit-protocol test server, started for a test on a free loopback port with an API key
// and secret of the test's own; stopped with the object.
class SfuProcess {
public:
    explicit SfuProcess(SfuIce ice = SfuIce::Full);
    ~SfuProcess();

    // Empty when the server could not start; then error() says why.
    QString url() const { return url_; }
    QString error() const { return error_; }

    // A join token for the room and identity, signed with the test's secret.
    QString token(const QString& room, const QString& identity, const QString& name = {}) const;
    // The key and secret the server checks tokens with, for peers that mint their own.
    QByteArray apiKey() const { return key_; }
    QByteArray apiSecret() const { return secret_; }
    // A token signed with another secret, which the server must refuse.
    QString forgedToken(const QString& room, const QString& identity) const;

    // What the server holds ("rooms": [{name, participants: [{identity, tracks, subscriptions}]}]).
    QJsonObject rooms() const;
    // Drops a participant's signalling socket; with resume the client may come back.
    bool closeSocket(const QString& room, const QString& identity, bool resume) const;
    bool remove(const QString& room, const QString& identity) const;
    // The same without running the event loop: the clients of this thread read of it only later.
    bool removeWithoutEvents(const QString& room, const QString& identity) const;
    // Participants joining |room| from now on get no subscriber offer: their media connection
    // never comes up.
    bool holdOffers(const QString& room) const;
    // Participants joining |room| from now on are taken in, but their join is never answered.
    bool holdJoins(const QString& room) const;

private:
    QString mint(const QString& room, const QString& identity, const QString& name, bool admin,
                 const QByteArray& secret) const;
    QByteArray adminCall(const QString& method, const QString& path) const;
    QByteArray blockingAdminPost(const QString& path) const;

    std::unique_ptr<QProcess> process_;
    QByteArray key_;
    QByteArray secret_;
    QString url_;
    QString httpBase_;
    QString error_;
};
