/*
 * Sends REST calls to the test server and turns each reply into an ApiResult. Every call builds
 * its request with request(), then passes the reply to finish(), which waits for it and unpacks
 * it. The coroutine forms can be awaited side by side, while get(), post() and send() block on
 * them through testing_support::await. Base URL and token are read when a request is built, so a
 * change affects later calls only.
 */
#include "api_client.h"

#include "tests/support/await.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkProxy>

namespace server_tests {

ApiClient::ApiClient(QString baseUrl) : baseUrl_(std::move(baseUrl)) {
    nam_.setProxy(QNetworkProxy::NoProxy);
}

QNetworkRequest ApiClient::request(const QString& path, bool api) const {
    QNetworkRequest req(QUrl(baseUrl_ + (api ? QStringLiteral("/api/v1") : QString()) + path));
    if (!token_.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token_.toLatin1());
    return req;
}

// Owns the reply from here on and schedules its deletion, so callers must not touch it afterwards.
// A body that is not a JSON object gives an empty envelope and thus code() == -1; a reply without
// an HTTP status gives httpStatus 0.
QCoro::Task<ApiResult> ApiClient::finish(QNetworkReply* reply) {
    const bool finished = co_await qCoro(reply).waitForFinished(kTimeout);
    // abort() ends the reply with OperationCanceledError, so a timeout shows up in result.error.
    if (!finished) reply->abort();
    ApiResult result;
    result.error = reply->error();
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.envelope = QJsonDocument::fromJson(result.body).object();
    reply->deleteLater();
    co_return result;
}

QCoro::Task<ApiResult> ApiClient::call(QByteArray method, QString path, QByteArray body, bool api) {
    QNetworkRequest req = request(path, api);
    if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    co_return co_await finish(nam_.sendCustomRequest(req, method, body));
}

QCoro::Task<ApiResult> ApiClient::callJson(QByteArray method, QString path, QJsonObject body) {
    return call(std::move(method), std::move(path),
                QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<ApiResult> ApiClient::upload(QString path, QByteArray contentType, QByteArray body) {
    QNetworkRequest req = request(path, true);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    co_return co_await finish(nam_.post(req, body));
}

ApiResult ApiClient::get(const QString& path) {
    return testing_support::await(call("GET", path));
}

ApiResult ApiClient::post(const QString& path, const QJsonObject& body) {
    return testing_support::await(callJson("POST", path, body));
}

ApiResult ApiClient::send(const QByteArray& method, const QString& path, const QJsonObject& body) {
    // An empty object means no body and no Content-Type here, whereas post() with an empty object
    // sends "{}".
    if (body.isEmpty()) return testing_support::await(call(method, path));
    return testing_support::await(callJson(method, path, body));
}

}  // namespace server_tests
