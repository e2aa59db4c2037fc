/*
 * Runs the test media server as a child process and talks to it over loopback. The constructor
 * hands it a random key and secret through the environment and reads its standard output until the
 * line with its address appears. Tokens are signed locally, and admin requests carry one of them,
 * either through QNetworkAccessManager in a nested event loop or over a plain blocking socket.
 * Requests that fail yield an empty body, which callers turn into false or an empty object.
 */
#include "sfu_process.h"
#include "tests/support/test_paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

// Applies twice, first to the process start and then to the wait for the address, so the
// constructor can block for about 20 seconds.
constexpr int kStartTimeoutMs = 10000;
constexpr int kTokenTtlSeconds = 600;

QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, '\0');
    for (char& c : raw) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

QByteArray base64Url(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

SfuProcess::SfuProcess(SfuIce ice) : key_("test-" + randomHex(4)), secret_(randomHex(24)) {
    process_ = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SFU_API_KEY"), QString::fromLatin1(key_));
    env.insert(QStringLiteral("SFU_API_SECRET"), QString::fromLatin1(secret_));
    process_->setProcessEnvironment(env);
    // The server's log goes to the test's output.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(testing_support::buildPath(QUENLO_TEST_SFU), sfuServeArguments(ice));
    if (!process_->waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("cannot start the test server: ") + process_->errorString();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < kStartTimeoutMs) {
        // Short waits let the loop notice a server that has exited. Output is gathered in out
        // because the address line can arrive in pieces.
        process_->waitForReadyRead(100);
        out += process_->readAllStandardOutput();
        // The newline must be there too, or a half-received address would be taken. 14 is the
        // length of the marker with its space: a marker at 0 and a newline at 28 give the 14
        // characters from 14 on.
        const int at = out.indexOf("SFU_LISTENING ");
        const int end = out.indexOf('\n', at);
        if (at >= 0 && end > at) {
            const QString address = QString::fromLatin1(out.mid(at + 14, end - at - 14)).trimmed();
            url_ = QStringLiteral("ws://") + address;
            httpBase_ = QStringLiteral("http://") + address;
            return;
        }
        if (process_->state() != QProcess::Running) break;
    }
    error_ = QStringLiteral("the test server did not start");
}

SfuProcess::~SfuProcess() {
    if (process_->state() == QProcess::Running) {
        process_->terminate();
        // A server still running 3 seconds after terminate() is killed; the second wait lets
        // QProcess collect it before the object is destroyed.
        if (!process_->waitForFinished(3000)) process_->kill();
        process_->waitForFinished(1000);
    }
}

QString SfuProcess::mint(const QString& room, const QString& identity, const QString& name, bool admin,
                         const QByteArray& secret) const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject video{{QStringLiteral("room"), room}};
    video.insert(admin ? QStringLiteral("roomAdmin") : QStringLiteral("roomJoin"), true);
    // The token is valid from 60 seconds ago, which allows for clocks that differ a little, until
    // 600 seconds ahead.
    QJsonObject claims{{QStringLiteral("iss"), QString::fromLatin1(key_)},
                       {QStringLiteral("nbf"), now - 60},
                       {QStringLiteral("exp"), now + kTokenTtlSeconds},
                       {QStringLiteral("video"), video}};
    if (!identity.isEmpty()) claims.insert(QStringLiteral("sub"), identity);
    if (!name.isEmpty()) claims.insert(QStringLiteral("name"), name);
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    // The signature covers the encoded header and payload exactly as sent, so neither may be
    // encoded again after this.
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

QString SfuProcess::token(const QString& room, const QString& identity, const QString& name) const {
    return mint(room, identity, name, false, secret_);
}

QString SfuProcess::forgedToken(const QString& room, const QString& identity) const {
    // key_ still names the issuer and the claims are well formed, so just the signature is wrong.
    return mint(room, identity, {}, false, randomHex(24));
}

QByteArray SfuProcess::adminCall(const QString& method, const QString& path) const {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(httpBase_ + path));
    request.setRawHeader("Authorization", "Bearer " + mint(QStringLiteral("*"), {}, {}, true, secret_).toLatin1());
    // The timeout ends a stalled request with an error, and finished() then leaves the loop below;
    // without it the call could wait forever.
    request.setTransferTimeout(5000);
    QNetworkReply* reply = method == QLatin1String("POST") ? manager.post(request, QByteArray()) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Other objects of this thread get their events while this runs, so clients may react before
    // the call returns.
    loop.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

QJsonObject SfuProcess::rooms() const { return QJsonDocument::fromJson(adminCall(QStringLiteral("GET"), QStringLiteral("/admin/rooms"))).object(); }

bool SfuProcess::closeSocket(const QString& room, const QString& identity, bool resume) const {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("room"), room);
    q.addQueryItem(QStringLiteral("identity"), identity);
    q.addQueryItem(QStringLiteral("resume"), resume ? QStringLiteral("1") : QStringLiteral("0"));
    return adminCall(QStringLiteral("POST"), QStringLiteral("/admin/close?") + q.toString()) == "ok";
}

bool SfuProcess::remove(const QString& room, const QString& identity) const {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("room"), room);
    q.addQueryItem(QStringLiteral("identity"), identity);
    return adminCall(QStringLiteral("POST"), QStringLiteral("/admin/remove?") + q.toString()) == "ok";
}

namespace {

QString roomQuery(const QString& room) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("room"), room);
    return q.toString();
}

}  // namespace

bool SfuProcess::holdOffers(const QString& room) const {
    return adminCall(QStringLiteral("POST"), QStringLiteral("/admin/hold-offers?") + roomQuery(room)) == "ok";
}

bool SfuProcess::holdJoins(const QString& room) const {
    return adminCall(QStringLiteral("POST"), QStringLiteral("/admin/hold-joins?") + roomQuery(room)) == "ok";
}

bool SfuProcess::removeWithoutEvents(const QString& room, const QString& identity) const {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("room"), room);
    q.addQueryItem(QStringLiteral("identity"), identity);
    // The path goes into the request line as it is, so it must be fully encoded: a space in a name
    // would end the request target early.
    return blockingAdminPost(QStringLiteral("/admin/remove?") + q.toString(QUrl::FullyEncoded)) == "ok";
}

QByteArray SfuProcess::blockingAdminPost(const QString& path) const {
    const QUrl base(httpBase_);
    QTcpSocket socket;
    socket.connectToHost(base.host(), static_cast<quint16>(base.port()));
    if (!socket.waitForConnected(5000)) return {};
    const QByteArray token = mint(QStringLiteral("*"), {}, {}, true, secret_).toLatin1();
    // Connection: close asks the server to end the connection after its answer, which ends the
    // read loop without waiting out the 5 seconds.
    socket.write("POST " + path.toLatin1() + " HTTP/1.1\r\nHost: " + base.host().toLatin1() +
                 "\r\nAuthorization: Bearer " + token + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    if (!socket.waitForBytesWritten(5000)) return {};
    QByteArray answer;
    while (socket.waitForReadyRead(5000)) answer += socket.readAll();
    // waitForReadyRead() returns false on a disconnect too, so bytes may still be buffered.
    answer += socket.readAll();
    if (!answer.startsWith("HTTP/1.1 200")) return {};
    const qsizetype body = answer.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : answer.mid(body + 4).trimmed();
}
