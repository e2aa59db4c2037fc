#pragma once

#include "meeting_records.h"
#include "org_store.h"

#include <QJsonObject>

namespace testserver {

// The snake-case JSON shapes of meetings, their members, recordings and camera sources.
class MeetingJson {
public:
    explicit MeetingJson(const OrgStore& store) : store_(store) {}

    QJsonObject meeting(const Meeting& meeting) const;
    QJsonObject participant(const MeetingMember& member) const;
    QJsonObject recording(const Recording& recording) const;
    static QJsonObject camera(const CameraSource& camera);   // the play-list item
    static QJsonObject channel(const CameraSource& camera);  // the register-local item

    // Scheduled times as the server writes them: local wall-clock time with a space, no zone.
    static QString wallTime(const QDateTime& time);  // "" when invalid
    // Times of what happened: UTC with milliseconds and "Z"; null when invalid.
    static QJsonValue instant(const QDateTime& time);

private:
    QString userName(qint64 userId) const;
    QString userAvatar(qint64 userId) const;

    const OrgStore& store_;
};

}  // namespace testserver
