/*
 * Builds the whole test server and offers tests one object to drive it. HTTP requests go from the
 * front door through the HTTP endpoint to the dispatcher, while WebSocket upgrades go to the hub,
 * whose frames are passed to the chat, call and meeting handlers. Both sides share the same stores
 * and token issuer, so a change made over REST or by a test is seen by the other. The constructor
 * wires everything, but no connection is accepted until listen() succeeds.
 */
#include "test_server.h"

#include "auth_api.h"
#include "chat_api.h"
#include "call_events.h"
#include "chat_events.h"
#include "demo_data.h"
#include "directory_api.h"
#include "file_api.h"
#include "front_door.h"
#include "http_endpoint.h"
#include "i18n_api.h"
#include "meeting_api.h"
#include "recording_api.h"
#include "meeting_events.h"
#include "request_dispatcher.h"
#include "request_log.h"
#include "live_stream_api.h"
#include "rest_router.h"
#include "script_book.h"
#include "server_context.h"
#include "update_api.h"
#include "ws_hub.h"

#include <QHostAddress>

namespace testserver {

TestServer::TestServer(QObject* parent)
    : QObject(parent),
      store_(std::make_unique<OrgStore>()),
      tokens_(std::make_unique<TokenIssuer>()),
      scripts_(std::make_unique<ScriptBook>()),
      log_(std::make_unique<RequestLog>()),
      router_(std::make_unique<RestRouter>()) {
    // The dispatcher takes references to the four objects from the initializer list, so they must
    // exist before it.
    dispatcher_ = std::make_unique<RequestDispatcher>(*router_, *scripts_, *log_, *tokens_);
    http_ = std::make_unique<HttpEndpoint>([this](RestRequest request, ReplyChannel channel) {
        dispatcher_->dispatch(std::move(request), std::move(channel));
    });
    // The hub checks tokens with the same issuer as the REST side, so a token from issueTokens()
    // works for both.
    hub_ = std::make_unique<WsHub>(
        [this](const QString& token) { return tokens_->userForAccessToken(token); });
    events_ = std::make_unique<ChatEvents>(*store_, *hub_);
    meetings_ = std::make_unique<MeetingStore>();
    meetingEvents_ = std::make_unique<MeetingEvents>(*store_, *meetings_, *hub_);
    // The context refers to the store, tokens, hub and chat events, so it is built after them and
    // before the API objects that take it.
    context_ =
        std::make_unique<ServerContext>(ServerContext{*store_, *tokens_, *hub_, *events_, {}});
    calls_ = std::make_unique<CallEvents>(*store_, *hub_, context_->media);

    authApi_ = std::make_unique<AuthApi>(*context_);
    chatApi_ = std::make_unique<ChatApi>(*context_);
    directoryApi_ = std::make_unique<DirectoryApi>(*context_);
    fileApi_ = std::make_unique<FileApi>(*context_);
    i18nApi_ = std::make_unique<I18nApi>();
    // Routes are searched in the order of these install() calls, so moving one can change which
    // handler wins when two patterns match the same path.
    authApi_->install(*router_);
    chatApi_->install(*router_);
    directoryApi_->install(*router_);
    fileApi_->install(*router_);
    updateApi_ = std::make_unique<UpdateApi>();
    updateApi_->install(*router_);
    i18nApi_->install(*router_);
    meetingApi_ = std::make_unique<MeetingApi>(*context_, *meetings_, *meetingEvents_);
    meetingApi_->install(*router_);
    recordingApi_ = std::make_unique<RecordingApi>(*context_, *meetings_);
    recordingApi_->install(*router_);
    liveStream_ = std::make_unique<LiveStreamApi>();
    liveStream_->install(*router_);

    // Upgrades do not pass through the dispatcher, so they are logged here. The route path is the
    // full path, which lets requestCount("GET", "/ws") find them.
    connect(hub_.get(), &WsHub::upgradeRequested, this,
            [this](const QString& path, const QUrlQuery& query, const QByteArray& head) {
                RestRequest attempt;
                attempt.method = QStringLiteral("GET");
                attempt.path = path;
                attempt.routePath = path;
                attempt.query = query;
                // The first line is the request line and is skipped. Splitting at the first colon
                // keeps later ones in the value: "Host: localhost:8080" gives "Host" and
                // "localhost:8080". Trimming removes the carriage return, and the blank end line
                // has no colon and is left out.
                for (const QByteArray& line : head.split('\n').mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0)
                        attempt.headers.append(
                            {line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                }
                log_->record(attempt);
            });
    // Each frame is offered to all three handlers, and the signal comes last, so a test that waits
    // for it runs after they have been called.
    connect(hub_.get(), &WsHub::frameReceived, this,
            [this](qint64 userId, const QString& event, const QJsonObject& data) {
                events_->handleFrame(userId, event, data);
                calls_->handleFrame(userId, event, data);
                meetingEvents_->handleFrame(userId, event, data);
                emit wsFrameReceived(userId, event, data);
            });
    connect(hub_.get(), &WsHub::clientConnected, this, &TestServer::wsClientConnected);
    // A user can have several connections; userGone() is called when the hub counts none left,
    // while the signal goes out for each closed connection.
    connect(hub_.get(), &WsHub::clientDisconnected, this, [this](qint64 userId) {
        if (hub_->connectionCount(userId) == 0) meetingEvents_->userGone(userId);
        emit wsClientDisconnected(userId);
    });
    connect(hub_.get(), &WsHub::clientDisconnected, calls_.get(), &CallEvents::userWentOffline);
}

// These three go first, while the stores, dispatcher and event handlers their callbacks use still
// exist. Resetting calls_ before hub_ also removes its connection to the hub's signals, so a
// disconnect reported during the hub's shutdown cannot reach a destroyed object.
TestServer::~TestServer() {
    calls_.reset();
    hub_.reset();
    http_.reset();
}

void TestServer::setLiveStreamDir(const QString& dir) {
    liveStream_->setDir(dir);
}

QString TestServer::liveStreamDir() const {
    return liveStream_->dir();
}

// Once listening, further calls return true and ignore the port, so the server stays on its first
// one.
bool TestServer::listen(quint16 port) {
    if (frontDoor_) return true;
    auto* door = new FrontDoor;
    if (!door->listen(QHostAddress::LocalHost, port)) {
        // The door has no owner yet at this point. frontDoor_ stays null, so listen() can be tried
        // again with another port.
        delete door;
        return false;
    }
    connect(door, &FrontDoor::webSocketRequested, hub_.get(), &WsHub::acceptUpgrade);
    http_->bind(door);  // takes ownership
    frontDoor_ = door;
    return true;
}

// The result is 0 before listen() succeeds, so URLs built from it are usable afterwards.
quint16 TestServer::port() const {
    return frontDoor_ ? frontDoor_->serverPort() : 0;
}

QString TestServer::hostWithPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString TestServer::baseUrl() const {
    return QStringLiteral("http://") + hostWithPort();
}

// The path needs its own leading slash: "/users" gives the base URL followed by "/api/v1/users".
QString TestServer::apiUrl(const QString& path) const {
    return baseUrl() + QLatin1String(RequestDispatcher::kApiPrefix) + path;
}

// The order matters: meetings are loaded from the filled store, and recordings from both the store
// and the meetings.
void TestServer::loadDemoData() {
    DemoData::load(*store_);
    DemoData::loadMeetings(*store_, *meetings_);
    RecordingApi::loadDemo(*store_, *meetings_);
}

// Unlike loadDemoData(), this adds no demo recordings.
void TestServer::loadLargeData() {
    DemoData::loadLarge(*store_);
    DemoData::loadMeetings(*store_, *meetings_);
}

void TestServer::setAccessTokenLifetime(qint64 seconds) {
    tokens_->setAccessTokenLifetime(seconds);
}

TokenPair TestServer::issueTokens(qint64 userId) {
    return tokens_->issue(userId);
}

void TestServer::setUnauthorizedHttpStatus(int status) {
    dispatcher_->setUnauthorizedHttpStatus(status);
}

// The pattern is matched against the route path, so an API script is set for "/users", not
// "/api/v1/users".
void TestServer::script(const QString& method, const QString& pathPattern, const Script& s) {
    scripts_->add(method, pathPattern, s);
}

void TestServer::clearScripts() {
    scripts_->clear();
}

int TestServer::requestCount(const QString& method, const QString& pathPattern) const {
    return log_->count(method, pathPattern);
}

const QList<RestRequest>& TestServer::requests() const {
    return log_->entries();
}

void TestServer::clearRequests() {
    log_->clear();
}

// kAllUsers is a reserved value that selects the broadcast; other values are taken as a user id.
void TestServer::pushEvent(qint64 userIdOrAll, const QString& event, const QJsonValue& data) {
    if (userIdOrAll == kAllUsers)
        hub_->sendToAll(event, data);
    else
        hub_->sendToUser(userIdOrAll, event, data);
}

void TestServer::pushRawFrame(qint64 userId, const QString& text) {
    hub_->sendRawToUser(userId, text);
}

void TestServer::setWsSilent(bool silent) {
    hub_->setSilent(silent);
}

void TestServer::setWsRefuseUpgrades(bool refuse) {
    hub_->setRefuseUpgrades(refuse);
}

void TestServer::closeWsConnections() {
    hub_->closeAll();
}

void TestServer::abortWsConnections() {
    hub_->abortAll();
}

void TestServer::abortWsConnections(qint64 userId) {
    hub_->abortUser(userId);
}

int TestServer::wsConnectionCount() const {
    return hub_->connectionCount();
}

int TestServer::wsConnectionCount(qint64 userId) const {
    return hub_->connectionCount(userId);
}

std::optional<qint64> TestServer::userId(const QString& username) const {
    const User* u = store_->userByUsername(username);
    if (!u) return std::nullopt;
    return u->id;
}

// The id comes from the user that the store returns, since the local one is not given an id here.
qint64 TestServer::addUser(const QString& username, const QString& name, const QString& password,
                           qint64 deptId) {
    User u;
    u.username = username;
    u.name = name;
    u.deptId = deptId;
    return store_->addUser(u, password).id;
}

// Fills in a text message and hands it to the overload below, so both go through
// ChatEvents::deliver() and return its result.
Message TestServer::postMessage(qint64 conversationId, qint64 senderId, const QString& text) {
    Message m;
    m.conversationId = conversationId;
    m.senderId = senderId;
    m.type = message_type::kText;
    m.content = text;
    return postMessage(std::move(m));
}

Message TestServer::postMessage(Message message) {
    return events_->deliver(std::move(message));
}

bool TestServer::removeMember(qint64 conversationId, qint64 userId) {
    return events_->removeMember(conversationId, userId,
                                 QStringLiteral(" was removed from the group"));
}

// Assigned into the existing context, so code that holds a reference to it reads the new settings
// on its next use.
void TestServer::setMediaRoom(const MediaRoomSettings& settings) {
    context_->media = settings;
}

const MediaRoomSettings& TestServer::mediaRoom() const {
    return context_->media;
}

void TestServer::pushMeetingEvent(qint64 meetingId, const QString& event, const QJsonValue& data) {
    meetingEvents_->pushToSubscribers(meetingId, event, data);
}

QList<qint64> TestServer::meetingSubscribers(qint64 meetingId) const {
    return meetingEvents_->subscribers(meetingId);
}

void TestServer::setPublicConfig(const QJsonObject& config) {
    directoryApi_->setPublicConfig(config);
}

}  // namespace testserver
