/*
 * Drives one scripted participant through a meeting with Qt coroutines. run() signs in, finds a
 * meeting, asks the server for a media address and token, connects a room with synthetic camera
 * and microphone, and then announces both over a WebSocket. The REST steps share call(), which
 * adds the access token once sign-in has stored it, so sign-in has to come first. Any failed step
 * throws and ends run(); leave() closes the room, and the destructor releases what remains.
 */
#include "tests/demo_member/demo_member.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCoroWebSocket>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <chrono>
#include <stdexcept>

#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"

using namespace engine::media;

namespace {

constexpr auto kApiPrefix = "/api/v1";
constexpr int kOngoingStatus = 2;
constexpr int kPageSize = 100;
constexpr std::chrono::milliseconds kRequestTimeout{10'000};
constexpr std::chrono::milliseconds kMeetingPoll{2'000};
constexpr std::chrono::seconds kConnectTimeout{15};

// Turns a QString into a standard exception, so callers can catch std::exception and print what().
std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

}  // namespace

DemoMember::DemoMember(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

// Defined here because the engine is only forward-declared in the header, and unique_ptr needs the
// full type to delete it. The room goes before the engine that created it.
DemoMember::~DemoMember() {
    if (room_) room_->dispose();
    room_.reset();
    engine_.reset();
}

// Sends one JSON request and returns the whole reply envelope, not just its "data". The path is
// taken by value because the coroutine still reads it after the co_await, when a caller's
// temporary could be gone.
QCoro::Task<QJsonObject> DemoMember::call(const char* verb, QString path, QJsonObject body) {
    const QByteArray method(verb);
    QNetworkRequest request(QUrl(options_.server + QLatin1String(kApiPrefix) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(int(kRequestTimeout.count()));
    if (!accessToken_.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + accessToken_.toUtf8());
    const QByteArray payload =
        method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, payload));
    co_await reply.get();
    const QByteArray answer = reply->readAll();
    // A body that is not a JSON object gives an empty envelope. An HTTP error with a JSON body
    // passes the next check, so that the server's own message is reported instead of the
    // network's.
    const QJsonObject envelope = QJsonDocument::fromJson(answer).object();
    // Paths only: a query could carry nothing secret here, but the token never goes into a text.
    if (reply->error() != QNetworkReply::NoError && envelope.isEmpty())
        throw failure(QStringLiteral("%1 %2: %3")
                          .arg(QString::fromLatin1(method), path, reply->errorString()));
    // A missing or non-numeric code counts as -1, so a reply without an explicit 0 is a refusal
    // even when the HTTP status was fine.
    if (envelope.value(QLatin1String("code")).toInt(-1) != 0)
        throw failure(QStringLiteral("%1 %2 refused: %3")
                          .arg(QString::fromLatin1(method), path,
                               envelope.value(QLatin1String("message")).toString()));
    co_return envelope;
}

// Returns the configured meeting at once, without checking it with the server; otherwise polls the
// list. A request that fails ends the search, as call() throws through the loop.
QCoro::Task<qint64> DemoMember::findMeeting() {
    if (options_.meetingId > 0) co_return options_.meetingId;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options_.waitSeconds);
    while (true) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("page_size"), QString::number(kPageSize));
        query.addQueryItem(QStringLiteral("status"), QString::number(kOngoingStatus));
        const QJsonObject reply =
            co_await call("GET", QStringLiteral("/meetings?") + query.toString(), QJsonObject());
        const QJsonArray list =
            reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
        for (const auto& item : list) {
            // A missing id reads as 0 and is skipped.
            const qint64 id = item.toObject().value(QLatin1String("id")).toInteger();
            if (id > 0) co_return id;
        }
        // Checked after the request, so a wait of 0 seconds still asks once. With 60 seconds and a
        // 2-second pause that is about 30 requests, fewer when replies are slow.
        if (std::chrono::steady_clock::now() >= deadline)
            throw failure(QStringLiteral("no ongoing meeting to join"));
        QTimer pause;
        pause.start(kMeetingPoll);
        // Yields to the event loop between polls, so that signals and sockets are still served; a
        // blocking sleep would stall them.
        co_await pause;
    }
}

QCoro::Task<void> DemoMember::run() {
    QJsonObject credentials;
    credentials.insert(QStringLiteral("username"), options_.username);
    credentials.insert(QStringLiteral("password"), options_.password);
    const QJsonObject login = co_await call("POST", QStringLiteral("/auth/login"), credentials);
    accessToken_ = login.value(QLatin1String("data"))
                       .toObject()
                       .value(QLatin1String("access_token"))
                       .toString();
    if (accessToken_.isEmpty()) throw failure(QStringLiteral("sign-in gave no access token"));

    const qint64 meetingId = co_await findMeeting();
    QJsonObject joinBody;
    if (!options_.meetingPassword.isEmpty())
        joinBody.insert(QStringLiteral("password"), options_.meetingPassword);
    const QJsonObject join =
        co_await call("POST", QStringLiteral("/meetings/%1/join").arg(meetingId), joinBody);
    const QJsonObject data = join.value(QLatin1String("data")).toObject();
    QString url = data.value(QLatin1String("livekit_url")).toString();
    // The join reply may name the media server under either key; livekit_url wins when both are
    // filled.
    if (url.isEmpty()) url = data.value(QLatin1String("livekit_host")).toString();
    const QString token = data.value(QLatin1String("livekit_token")).toString();
    if (url.isEmpty() || token.isEmpty())
        throw failure(QStringLiteral("the join reply names no media server"));

    LiveKitEngineOptions engineOptions;
    engineOptions.loopbackOnly = QUrl(url).host() == QLatin1String("127.0.0.1");
    engineOptions.syntheticVideo = true;
    engineOptions.audioInput = LiveKitEngineOptions::AudioInput::SyntheticTone;
    engineOptions.playAudio = false;
    engine_ = std::make_unique<LiveKitMediaEngine>(engineOptions);
    RoomOptions roomOptions;
    roomOptions.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
    // A steady tone is what noise suppression removes first.
    roomOptions.defaultAudioCaptureOptions.noiseSuppression = false;
    roomOptions.defaultAudioCaptureOptions.autoGainControl = false;
    // Several members on one machine: each encodes only the layers someone receives.
    roomOptions.dynacast = true;
    room_ = engine_->createRoom(roomOptions);
    // Connected before the room is, so that an early disconnect is not missed. Naming this object
    // as receiver lets leave() remove the link.
    connect(room_.get(), &MediaRoom::disconnected, this,
            [this](DisconnectReason reason) { emit ended(disconnectReasonName(reason)); });
    ConnectOptions connectOptions;
    connectOptions.timeout = kConnectTimeout;
    co_await room_->connect(url, token, connectOptions);
    co_await room_->localParticipant()->setCameraEnabled(true);
    co_await room_->localParticipant()->setMicrophoneEnabled(true);
    // Announced only after both tracks are enabled, so the others are not told of media that
    // failed to start.
    co_await announceMedia(meetingId);
    std::printf("DEMO_MEMBER_PUBLISHING meeting=%lld identity=%s\n",
                static_cast<long long>(meetingId),
                qPrintable(room_->localParticipant()->identity()));
    // Output to a pipe is buffered in blocks; without the flush, a program waiting for this line
    // might not see it until exit.
    std::fflush(stdout);
}

// The others' clients show a camera and a microphone as on once the server says so: tell it over
// its socket, as the client does, and keep the socket open while in the meeting.
QCoro::Task<void> DemoMember::announceMedia(qint64 meetingId) {
    QUrl url(options_.server);
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/ws"));
    // Percent-encoding keeps characters such as & or + in the token from changing the query's
    // meaning.
    url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(accessToken_)));
    if (!co_await qCoro(socket_).open(url, kConnectTimeout))
        throw failure(QStringLiteral("the server's socket did not open"));
    for (const char* event : {"meeting.cam_toggle", "meeting.mic_toggle"}) {
        const QJsonObject frame{
            {QStringLiteral("event"), QLatin1String(event)},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("meeting_id"), meetingId},
                                                 {QStringLiteral("enable"), true}}},
            {QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch()},
        };
        // Queues the frame without waiting for an answer, so a refusal by the server does not fail
        // run().
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
}

// Does nothing when no room was created yet, as when the stop comes during sign-in. With the
// signal unhooked first, ended() is not emitted for this disconnect.
QCoro::Task<void> DemoMember::leave() {
    // Leaving on purpose is not the room ending on its own.
    if (room_) QObject::disconnect(room_.get(), &MediaRoom::disconnected, this, nullptr);
    // A room away on a reconnect is left too, so that its rejoin ends with the program.
    if (room_ && room_->connectionState() != engine::media::ConnectionState::Disconnected) {
        // Swallowing the error lets the awaiting caller go on to its own shutdown even when the
        // disconnect fails.
        try {
            co_await room_->disconnect();
        } catch (const std::exception&) {
            // Leaving is best effort: the server drops the session when the socket goes anyway.
        }
    }
}
