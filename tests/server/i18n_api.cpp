/*
 * Serves a language list and per-language packs from memory. The two are stored separately:
 * publish updates both, while the setters in the header change just one, so a listed code may have
 * no pack.
 */
#include "i18n_api.h"

#include "api_codes.h"

namespace testserver {

void I18nApi::install(RestRouter& router) {
    using A = RestRouter::Access;
    router.add("GET", "/public/i18n/languages", A::Public,
               [this](const RestRequest&) { return RestReply::ok(languages_); });
    router.add("GET", "/public/i18n/packages/{code}", A::Public,
               [this](const RestRequest& r) { return package(r); });
}

void I18nApi::publish(const QString& code, const QJsonValue& version, const QJsonObject& content,
                      const QJsonValue& enabled) {
    // Walks backwards so that a removal does not shift entries still to be visited, and goes
    // through the whole list since setLanguages may have left duplicates. A republished code moves
    // to the end.
    for (qsizetype i = languages_.size() - 1; i >= 0; --i) {
        if (languages_.at(i).toObject().value("code") == QJsonValue(code)) languages_.removeAt(i);
    }
    languages_.append(QJsonObject{{"code", code}, {"version", version}, {"enabled", enabled}});
    packages_[code] = QJsonObject{{"code", code}, {"version", version}, {"content", content}};
}

void I18nApi::clear() {
    languages_ = QJsonArray();
    packages_.clear();
}

RestReply I18nApi::package(const RestRequest& request) const {
    // The lookup is case-sensitive, so the code must be spelled as it was published.
    const auto found = packages_.constFind(request.params.value(QStringLiteral("code")));
    if (found == packages_.cend())
        return RestReply::error(api_codes::kNotFound, QStringLiteral("language not found"));
    return RestReply::ok(*found);
}

}  // namespace testserver
