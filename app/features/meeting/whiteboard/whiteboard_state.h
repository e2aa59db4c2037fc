#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace app {

// "wb-state": the author opened or closed the board.
struct WhiteboardState {
    static constexpr auto kTopic = "wb-state";

    qint64 uid = 0;
    QString uname;
    bool open = false;
    qint64 ts = 0;  // ms since the epoch

    // Throws JsonFormatError for a member of the wrong kind.
    static WhiteboardState fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    // toJson as JSON text, keys in order.
    QByteArray toPacket() const;
};

}  // namespace app
