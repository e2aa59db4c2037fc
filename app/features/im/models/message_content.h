#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Reading the content of messages whose text carries JSON or lines (recordings, call records,
// meeting invites). Shared by the message record and the conversation's last-message preview.
namespace app::message_content {

// The text before the first line break, or the whole text when there is none.
QString firstLine(const QString& text);

// The text decoded as a JSON object; none when it is not JSON or not an object.
std::optional<QJsonObject> decodeObject(const QString& text);

// The one-line description of a call-record content ("im.callMissed" with the call kind,
// "im.callDuration" with the kind and mm:ss ...); "im.callRecord" when the content is not a
// call-record object.
QString callRecordText(const QString& content);

// Seconds as whole minutes ":" seconds, each at least two digits; minutes are not capped (3725 ->
// 62:05).
QString formatCallDuration(qint64 seconds);

}  // namespace app::message_content
