/*
 * Looks up reply headers without regard to case and reads the envelope's code from the decoded
 * body.
 */
#include "core/network/http_response.h"

namespace app {

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

std::optional<int> HttpResponse::envelopeCode() const {
    // No code is distinct from code 0: text, an array or {"code": "0"} gives nullopt.
    if (!data.isObject()) return std::nullopt;
    const QJsonValue code = data.toObject().value(QLatin1String("code"));
    if (!code.isDouble()) return std::nullopt;
    return code.toInt();
}

}  // namespace app
