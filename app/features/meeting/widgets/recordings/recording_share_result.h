#pragma once

#include <QList>
#include <QString>

namespace app {

// Who a recording is to be shared with, as the share dialog returns it.
struct RecordingShareResult {
    QList<qint64> userIds{};   // in ticking order
    QList<qint64> groupIds{};  // conversation ids of group chats, in ticking order
    QString message{};         // trimmed; may be empty

    bool isEmpty() const { return userIds.isEmpty() && groupIds.isEmpty(); }
};

}  // namespace app
