#pragma once

#include "media_token.h"
#include "meeting_store.h"
#include "org_store.h"
#include "record_json.h"
#include "rest_request.h"
#include "script.h"
#include "token_issuer.h"

#include <QJsonObject>
#include <QObject>
#include <memory>

namespace testserver {

class AuthApi;
class CallEvents;
class ChatApi;
class ChatEvents;
class DirectoryApi;
class FileApi;
class FrontDoor;
class HttpEndpoint;
class I18nApi;
class LiveStreamApi;
class MeetingApi;
class MeetingEvents;
class RecordingApi;
class RequestDispatcher;
class RequestLog;
class RestRouter;
class UpdateApi;
class ScriptBook;
class WsHub;
struct ServerContext;

// An in-memory organisation server on 127.0.0.1: the REST API under /api/v1, static files under
// /uploads/ and the WebSocket at /ws?token=<access>, all on one port. Tests drive it in process:
// script replies, read the request log, push events and change the data.
//
// Paths given to script() and requestCount() are below "/api/v1" ("/auth/login",
// "/conversations/{id}/messages") or full for the rest ("/uploads/*", "/ws").
class TestServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAllUsers = -1;

    explicit TestServer(QObject* parent = nullptr);  // starts empty; see loadDemoData()
    ~TestServer() override;

    bool listen(quint16 port = 0);  // 0: any free port
    quint16 port() const;
    QString hostWithPort() const;               // "127.0.0.1:PORT"
    QString baseUrl() const;                    // "http://127.0.0.1:PORT"
    QString apiUrl(const QString& path) const;  // baseUrl() + "/api/v1" + path

    void loadDemoData();
    void loadLargeData();

    // Meetings' live stream (/live/{id}/index.m3u8): the folder of the looped segments; by default
    // $QUENLO_TEST_HLS_DIR, else the one the build made. Empty: every live address answers 404.
    void setLiveStreamDir(const QString& dir);
    QString liveStreamDir() const;

    // Tokens
    void setAccessTokenLifetime(
        qint64 seconds);  // for tokens issued from now on; <= 0 gives expired ones
    TokenPair issueTokens(qint64 userId);
    void setUnauthorizedHttpStatus(int status);  // goes with code 20002; 200 by default

    // Scripted replies and the request log
    void script(const QString& method, const QString& pathPattern, const Script& script);
    void clearScripts();
    int requestCount(const QString& method, const QString& pathPattern) const;
    const QList<RestRequest>& requests() const;
    void clearRequests();

    // WebSocket
    void pushEvent(qint64 userIdOrAll, const QString& event,
                   const QJsonValue& data = QJsonObject());
    void pushRawFrame(qint64 userId, const QString& text);
    void setWsSilent(bool silent);
    void setWsRefuseUpgrades(bool refuse);
    void closeWsConnections();
    void abortWsConnections();
    void abortWsConnections(qint64 userId);
    int wsConnectionCount() const;
    int wsConnectionCount(qint64 userId) const;

    // Data
    OrgStore& store() { return *store_; }
    const OrgStore& store() const { return *store_; }
    RecordJson json() const { return RecordJson(*store_); }
    QList<User> users() const { return store_->users(); }
    std::optional<qint64> userId(const QString& username) const;
    qint64 addUser(const QString& username, const QString& name, const QString& password,
                   qint64 deptId = 0);
    // Stores a message as if the sender had sent it over the WebSocket, with the same pushes.
    Message postMessage(qint64 conversationId, qint64 senderId, const QString& text);
    Message postMessage(Message message);
    // An owner or administrator takes |userId| out of a group: a system notice, then
    // "member_left" to the members who remain, as when a member leaves.
    bool removeMember(qint64 conversationId, qint64 userId);
    void setPublicConfig(const QJsonObject& config);
    // The media server that join replies point at, and the key pair their tokens are signed with.
    void setMediaRoom(const MediaRoomSettings& settings);
    const MediaRoomSettings& mediaRoom() const;
    // The one-to-one calls relayed between users.
    CallEvents& calls() { return *calls_; }

    // Meetings, their recordings and camera sources.
    MeetingStore& meetings() { return *meetings_; }
    // Any event, with |data| exactly as given, to everyone following the meeting's events.
    void pushMeetingEvent(qint64 meetingId, const QString& event,
                          const QJsonValue& data = QJsonObject());
    // Who follows the meeting's events ("meeting.subscribe"), by user id.
    QList<qint64> meetingSubscribers(qint64 meetingId) const;
    // The self-update manifest and package.
    UpdateApi& updateApi() { return *updateApi_; }
    // The published language packs.
    I18nApi& i18n() { return *i18nApi_; }

signals:
    void wsFrameReceived(qint64 userId, const QString& event, const QJsonObject& data);
    void wsClientConnected(qint64 userId);
    void wsClientDisconnected(qint64 userId);

private:
    std::unique_ptr<OrgStore> store_;
    std::unique_ptr<TokenIssuer> tokens_;
    std::unique_ptr<ScriptBook> scripts_;
    std::unique_ptr<RequestLog> log_;
    std::unique_ptr<RestRouter> router_;
    std::unique_ptr<HttpEndpoint> http_;  // owns the listening FrontDoor
    FrontDoor* frontDoor_ = nullptr;
    std::unique_ptr<WsHub>
        hub_;  // after http_: its sockets go before the FrontDoor that parents them
    std::unique_ptr<ChatEvents> events_;
    std::unique_ptr<CallEvents> calls_;  // after context_ is made: it reads the media settings
    std::unique_ptr<MeetingStore> meetings_;
    std::unique_ptr<MeetingEvents> meetingEvents_;
    std::unique_ptr<ServerContext> context_;
    std::unique_ptr<RequestDispatcher> dispatcher_;
    std::unique_ptr<AuthApi> authApi_;
    std::unique_ptr<ChatApi> chatApi_;
    std::unique_ptr<DirectoryApi> directoryApi_;
    std::unique_ptr<FileApi> fileApi_;
    std::unique_ptr<UpdateApi> updateApi_;
    std::unique_ptr<I18nApi> i18nApi_;
    std::unique_ptr<MeetingApi> meetingApi_;
    std::unique_ptr<RecordingApi> recordingApi_;
    std::unique_ptr<LiveStreamApi> liveStream_;
};

}  // namespace testserver
