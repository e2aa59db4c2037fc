#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

namespace engine {

// Where a navigation goes, as seen by page builders and redirects.
struct RouteState {
    QString location{};  // normalised path plus query, e.g. "/im/chat/42?focus=7"
    QString path{};      // e.g. "/im/chat/42"
    QString pattern{};   // the matched route's full pattern, e.g. "/im/chat/:id"; empty when nothing matched
    QMap<QString, QString> params{};  // ":name" segments, percent-decoded
    QMap<QString, QString> query{};   // query parameters, percent-decoded
    QVariant extra{};                 // passed along by go()/push(); not part of the location

    QString param(const QString& name) const { return params.value(name); }
};

}  // namespace engine
