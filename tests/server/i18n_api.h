#pragma once

#include "rest_router.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace testserver {

// The language packs: /public/i18n/languages (the list with versions) and
// /public/i18n/packages/{code} (one pack). Both need no token. Starts with no languages; tests
// publish what they need.
class I18nApi {
public:
    void install(RestRouter& router);

    // Lists |code| with |version| (any JSON scalar) and |enabled|, replacing an earlier entry of
    // the same code, and serves |content| as its pack.
    void publish(const QString& code, const QJsonValue& version, const QJsonObject& content,
                 const QJsonValue& enabled = true);
    // The list exactly as given, for entries the client must skip.
    void setLanguages(const QJsonArray& languages) { languages_ = languages; }
    // The "data" of a package reply for |code|, as given.
    void setPackageData(const QString& code, const QJsonValue& data) { packages_[code] = data; }
    void clear();

    const QJsonArray& languages() const { return languages_; }

private:
    RestReply package(const RestRequest& request) const;

    QJsonArray languages_;
    QHash<QString, QJsonValue> packages_;
};

}  // namespace testserver
