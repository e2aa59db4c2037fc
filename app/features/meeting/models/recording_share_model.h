#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace app {

// The server's answer to a recording share.
struct RecordingShareModel {
    qint64 id = 0;
    std::optional<QDateTime> createdAt{};

    // Throws JsonFormatError when a member has the wrong JSON kind (the members that are not
    // kept are checked too).
    static RecordingShareModel fromJson(const QJsonObject& json);
};

}  // namespace app
