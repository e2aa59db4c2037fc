/*
 * Turns sign-in records in JSON into what a result list shows: who has signed in, who has not, and
 * each name and time. Missing or wrongly typed fields give a fallback value instead of an error.
 */
#include "features/meeting/widgets/signin/signin_results.h"

#include <QDateTime>
#include <QSet>

namespace app::signin_results {

Split split(const QList<QJsonObject>& signins, const QList<ParticipantModel>& participants) {
    Split out;
    out.signedIn = signins;
    // Ids are gathered in a set first, so each participant needs one quick lookup; those left over
    // keep the participants' order.
    QSet<qint64> signedIds;
    for (const QJsonObject& s : signins) signedIds.insert(userIdOf(s));
    for (const ParticipantModel& p : participants)
        if (!signedIds.contains(p.userId)) out.notSignedIn.append(p);
    return out;
}

qint64 userIdOf(const QJsonObject& signin) {
    const QJsonValue id = signin.value(QStringLiteral("user_id"));
    return id.isDouble() ? qint64(id.toDouble()) : 0;
}

QString nameOf(const QJsonObject& signin) {
    const QJsonValue user = signin.value(QStringLiteral("user"));
    if (!user.isObject()) return {};
    const QJsonValue name = user.toObject().value(QStringLiteral("name"));
    return name.isString() ? name.toString() : QString();
}

QString fmtTime(const QJsonValue& value) {
    static const QString kNone = QStringLiteral("--:--");
    if (!value.isString() || value.toString().isEmpty()) return kNone;
    QString text = value.toString();
    // "2025-03-07 09:05:00" becomes "2025-03-07T09:05:00", the ISO form. Without a zone it is read
    // as local time and shown as 09:05.
    if (!text.contains(QLatin1Char('T'))) text.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) return kNone;
    // A time that names its zone is shown on this computer's clock, not in UTC or the server's.
    if (time.timeSpec() != Qt::LocalTime) time = time.toLocalTime();
    return time.toString(QStringLiteral("HH:mm"));
}

}  // namespace app::signin_results
