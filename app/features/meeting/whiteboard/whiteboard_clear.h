#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace app {

// "wb-clear": the author cleared the board.
struct WhiteboardClear {
    static constexpr auto kTopic = "wb-clear";

    qint64 uid = 0;
    QString uname;
    qint64 ts = 0;  // ms since the epoch

    // Throws JsonFormatError for a member of the wrong kind.
    static WhiteboardClear fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    QByteArray toPacket() const;
};

}  // namespace app
