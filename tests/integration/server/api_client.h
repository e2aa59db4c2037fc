#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace server_tests {

struct ApiResult {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0;
    QByteArray body;
    QJsonObject envelope;  // empty when the body is not a JSON object

    int code() const { return envelope.value("code").toInt(-1); }
    QJsonValue data() const { return envelope.value("data"); }
    QJsonObject dataObject() const { return data().toObject(); }
    bool messageIsText() const { return envelope.value("message").isString(); }
    QString message() const { return envelope.value("message").toString(); }
};

// A plain HTTP client for the test server, without proxies.
class ApiClient {
public:
    static constexpr std::chrono::milliseconds kTimeout{10000};

    explicit ApiClient(QString baseUrl = QString());
    void setBaseUrl(QString baseUrl) { baseUrl_ = std::move(baseUrl); }
    void setToken(QString token) { token_ = std::move(token); }

    // |path| below /api/v1, or a full "/uploads/..." path when |api| is false.
    QCoro::Task<ApiResult> call(QByteArray method, QString path, QByteArray body = QByteArray(),
                                bool api = true);
    QCoro::Task<ApiResult> callJson(QByteArray method, QString path, QJsonObject body);
    QCoro::Task<ApiResult> upload(QString path, QByteArray contentType, QByteArray body);

    // Synchronous forms for test bodies.
    ApiResult get(const QString& path);
    ApiResult post(const QString& path, const QJsonObject& body);
    ApiResult send(const QByteArray& method, const QString& path,
                   const QJsonObject& body = QJsonObject());

private:
    QCoro::Task<ApiResult> finish(QNetworkReply* reply);
    QNetworkRequest request(const QString& path, bool api) const;

    QNetworkAccessManager nam_;
    QString baseUrl_;
    QString token_;
};

}  // namespace server_tests
