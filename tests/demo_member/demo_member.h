#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QWebSocket>
#include <memory>

namespace engine::media {
class LiveKitMediaEngine;
class MediaRoom;
}  // namespace engine::media

// One demo participant: signs in over REST, joins the first ongoing meeting (or a given one) and
// publishes a moving test picture and a tone until it is stopped or the room ends.
class DemoMember : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString server;  // "http://127.0.0.1:8765"
        QString username;
        QString password;
        qint64 meetingId = 0;     // 0: the first ongoing meeting
        QString meetingPassword;  // sent with the join when not empty
        int waitSeconds = 60;     // how long to wait for an ongoing meeting
    };

    explicit DemoMember(Options options, QObject* parent = nullptr);
    ~DemoMember() override;

    // Connected and publishing, or a failure with its reason.
    QCoro::Task<void> run();
    // Leaves the room (told to the server) and completes.
    QCoro::Task<void> leave();

signals:
    // The room ended on its own; the program exits.
    void ended(QString reason);

private:
    QCoro::Task<QJsonObject> call(const char* method, QString path, QJsonObject body = {});
    QCoro::Task<qint64> findMeeting();
    QCoro::Task<void> announceMedia(qint64 meetingId);

    Options options_;
    QNetworkAccessManager network_;
    QString accessToken_;
    QWebSocket socket_;
    std::unique_ptr<engine::media::LiveKitMediaEngine> engine_;
    std::shared_ptr<engine::media::MediaRoom> room_;
};
