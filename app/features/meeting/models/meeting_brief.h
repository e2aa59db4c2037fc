#pragma once

#include <QJsonObject>
#include <QString>

namespace app {

// The meeting a recording belongs to, as nested in a recording.
struct MeetingBrief {
    qint64 id = 0;
    QString title{};

    // Throws JsonFormatError when a member has the wrong JSON kind ("code" is checked, not kept).
    static MeetingBrief fromJson(const QJsonObject& json);

    friend bool operator==(const MeetingBrief&, const MeetingBrief&) = default;
};

}  // namespace app
