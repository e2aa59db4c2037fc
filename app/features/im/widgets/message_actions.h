#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "features/im/models/message_model.h"

namespace app {

// What a user can do with one message, and when each is offered.
enum class MessageAction { Copy, Quote, Save, OpenFile, Revoke, Delete };

namespace message_actions {

// A message can be recalled while it is younger than this many whole minutes.
inline constexpr qint64 kRecallMinutes = 2;

// Younger than kRecallMinutes whole minutes at |now|; a creation time in the future counts too.
bool isRecent(const MessageModel& message, const QDateTime& now);

// The secondary-click menu, in display order.
QList<MessageAction> contextMenu(const MessageModel& message, bool mine, const QDateTime& now);
// The long-press sheet, in display order; it also saves videos, recordings and files.
QList<MessageAction> sheet(const MessageModel& message, bool mine, const QDateTime& now);

// The text and the value ("copy", "quote", ...) of an entry.
QString label(MessageAction action);
QString value(MessageAction action);
bool isDanger(MessageAction action);

// The name a saved attachment is offered under: its own, else |nowMs| with ".png" for images and
// ".mp4" for the rest.
QString saveFileName(const MessageModel& message, qint64 nowMs);
// The name an opened file is fetched under before it is made safe: its own, or "file_<id>".
QString receivedFileName(const MessageModel& message);

}  // namespace message_actions
}  // namespace app
