#pragma once

#include <QJsonObject>
#include <QString>

namespace app {

// The other party of a one-to-one call.
struct CallPeer {
    qint64 userId = 0;
    QString name;
    QString avatarUrl;

    // {"user_id", "name", "avatar_url"}; a member of the wrong kind throws JsonFormatError.
    static CallPeer fromJson(const QJsonObject& json);

    friend bool operator==(const CallPeer&, const CallPeer&) = default;
};

}  // namespace app
