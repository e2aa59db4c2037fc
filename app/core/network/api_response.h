#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "core/network/api_exception.h"
#include "core/network/dio_client.h"
#include "core/network/http_request_error.h"
#include "core/network/response_format_error.h"

namespace app {

namespace detail {

// The payload types that can be taken from JSON without a converter.
template <typename T>
inline constexpr bool kTakesJsonDirectly =
    std::is_same_v<T, QJsonValue> || std::is_same_v<T, QJsonObject> ||
    std::is_same_v<T, QJsonArray> || std::is_same_v<T, QString> || std::is_arithmetic_v<T>;

// Takes a payload as T without a converter; a value of another JSON type is a format error.
template <typename T>
requires kTakesJsonDirectly<T> T takeJsonAs(const QJsonValue& value) {
    const auto wrongType = [] {
        return ResponseFormatError(QStringLiteral("\"data\" has an unexpected type"));
    };
    if constexpr (std::is_same_v<T, QJsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (!value.isObject()) throw wrongType();
        return value.toObject();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        if (!value.isArray()) throw wrongType();
        return value.toArray();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!value.isString()) throw wrongType();
        return value.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBool()) throw wrongType();
        return value.toBool();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.isDouble()) throw wrongType();
        return static_cast<T>(value.toDouble());
    } else {
        const double number = value.toDouble();
        if (!value.isDouble() || std::trunc(number) != number) throw wrongType();
        return static_cast<T>(number);
    }
}

// The envelope's integer "code"; a format error otherwise.
int envelopeCode(const QJsonObject& json);
// The envelope's text "message"; a format error otherwise.
QString envelopeMessage(const QJsonObject& json);

// Sends |options| through |dio| and returns the reply body, which must be a JSON object.
QCoro::Task<QJsonObject> requestEnvelope(HttpClient& dio, HttpRequestOptions options);

}  // namespace detail

// The envelope of every REST reply: "code" (0 is success), "message" and "data" converted by the
// caller. Built only by fromJson and never changed afterwards.
template <typename T = QJsonValue>
class ApiResponse {
public:
    using Converter = std::function<T(const QJsonValue&)>;

    // "data" that is absent or null gives no data, and the converter is not called. Without a
    // converter the payload is taken as T as it is.
    static ApiResponse fromJson(const QJsonObject& json, const Converter& fromJsonT = {}) {
        const int code = detail::envelopeCode(json);
        QString message = detail::envelopeMessage(json);
        std::optional<T> data;
        const QJsonValue raw = json.value(QLatin1String("data"));
        if (!raw.isUndefined() && !raw.isNull()) {
            if (fromJsonT) {
                data = fromJsonT(raw);
            } else if constexpr (detail::kTakesJsonDirectly<T>) {
                data = detail::takeJsonAs<T>(raw);
            } else {
                throw std::logic_error("a payload of this type needs a converter");
            }
        }
        return ApiResponse(code, std::move(message), std::move(data));
    }

    int code() const { return code_; }
    const QString& message() const { return message_; }
    const std::optional<T>& data() const { return data_; }
    bool isSuccess() const { return code_ == 0; }

private:
    ApiResponse(int code, QString message, std::optional<T> data)
        : code_(code), message_(std::move(message)), data_(std::move(data)) {}

    int code_;
    QString message_;
    std::optional<T> data_;
};

// The request helpers: each sends one request through the shared client (its interceptor adds the
// token, refreshes and retries) and parses the reply into an ApiResponse. They neither judge the
// code nor catch anything: HttpRequestError and ResponseFormatError reach the caller unchanged.
// Give T explicitly when a converter builds a record: getRequest<UserModel>(dio, "/auth/profile",
// fromJson).

template <typename T = QJsonValue>
QCoro::Task<ApiResponse<T>> getRequest(HttpClient& dio, QString path,
                                       typename ApiResponse<T>::Converter fromJsonT = {},
                                       QVariantMap query = {}) {
    HttpRequestOptions options;
    options.method = "GET";
    options.path = std::move(path);
    options.addQuery(query);
    const QJsonObject body = co_await detail::requestEnvelope(dio, std::move(options));
    co_return ApiResponse<T>::fromJson(body, fromJsonT);
}

template <typename T = QJsonValue>
QCoro::Task<ApiResponse<T>> postRequest(HttpClient& dio, QString path,
                                        QJsonValue data = QJsonValue(QJsonValue::Undefined),
                                        typename ApiResponse<T>::Converter fromJsonT = {}) {
    HttpRequestOptions options;
    options.method = "POST";
    options.path = std::move(path);
    options.json = std::move(data);
    const QJsonObject body = co_await detail::requestEnvelope(dio, std::move(options));
    co_return ApiResponse<T>::fromJson(body, fromJsonT);
}

template <typename T = QJsonValue>
QCoro::Task<ApiResponse<T>> putRequest(HttpClient& dio, QString path, QJsonValue data,
                                       typename ApiResponse<T>::Converter fromJsonT = {}) {
    HttpRequestOptions options;
    options.method = "PUT";
    options.path = std::move(path);
    options.json = std::move(data);
    const QJsonObject body = co_await detail::requestEnvelope(dio, std::move(options));
    co_return ApiResponse<T>::fromJson(body, fromJsonT);
}

QCoro::Task<ApiResponse<QJsonValue>> deleteRequest(HttpClient& dio, QString path);

}  // namespace app
