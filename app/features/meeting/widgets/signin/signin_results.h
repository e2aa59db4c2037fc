#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "features/meeting/models/participant_model.h"

namespace app::signin_results {

// The host's sign-in list against the members in the room: every sign-in in the server's order,
// and the members no sign-in names, in the room's order. A member who left still counts among
// the sign-ins.
struct Split {
    QList<QJsonObject> signedIn;
    QList<ParticipantModel> notSignedIn;
};
Split split(const QList<QJsonObject>& signins, const QList<ParticipantModel>& participants);

// The user id of a sign-in: any number, cut to an integer; 0 when missing.
qint64 userIdOf(const QJsonObject& signin);
// The name of a signed-in user; empty when the entry carries none.
QString nameOf(const QJsonObject& signin);

// "HH:mm" of a sign-in time in this computer's time zone; "--:--" when absent or unreadable.
// A time without a zone is taken as written.
QString fmtTime(const QJsonValue& value);

}  // namespace app::signin_results
