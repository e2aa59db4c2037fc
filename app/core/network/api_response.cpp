/*
 * Checks the envelope fields each reply has to carry and sends the requests of all four helpers. A
 * helper fills the options, requestEnvelope awaits the reply and hands on its body, and
 * ApiResponse::fromJson then reads code and message through the two parsers here.
 */
#include "core/network/api_response.h"

#include <limits>

namespace app {
namespace detail {

int envelopeCode(const QJsonObject& json) {
    const QJsonValue code = json.value(QLatin1String("code"));
    const double number = code.toDouble();
    if (!code.isDouble() || std::trunc(number) != number ||
        std::abs(number) > std::numeric_limits<int>::max()) {
        throw ResponseFormatError(QStringLiteral("the envelope's \"code\" is not an integer"));
    }
    return static_cast<int>(number);
}

QString envelopeMessage(const QJsonObject& json) {
    const QJsonValue message = json.value(QLatin1String("message"));
    if (!message.isString())
        throw ResponseFormatError(QStringLiteral("the envelope's \"message\" is not a text"));
    return message.toString();
}

QCoro::Task<QJsonObject> requestEnvelope(HttpClient& dio, HttpRequestOptions options) {
    const HttpResponse reply = co_await dio.fetch(std::move(options));
    if (!reply.data.isObject())
        throw ResponseFormatError(QStringLiteral("the reply body is not a JSON object"));
    co_return reply.data.toObject();
}

}  // namespace detail

QCoro::Task<ApiResponse<QJsonValue>> deleteRequest(HttpClient& dio, QString path) {
    HttpRequestOptions options;
    options.method = "DELETE";
    options.path = std::move(path);
    const QJsonObject body = co_await detail::requestEnvelope(dio, std::move(options));
    co_return ApiResponse<QJsonValue>::fromJson(body);
}

}  // namespace app
