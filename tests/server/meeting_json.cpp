/*
 * Builds the JSON objects for meetings, members, recordings and camera sources from the in-memory
 * records. The records hold only user ids, so names and avatars are looked up in the OrgStore on
 * each call and follow later changes there. Scheduled times go through wallTime and times of
 * actual events through instant, and the two formats must not be mixed.
 */
#include "meeting_json.h"

#include "record_json.h"

namespace testserver {

// The time is converted to the zone of the machine: 01:02:03 UTC becomes "09:02:03" at UTC+8. In
// the format, MM is the month and mm the minutes.
QString MeetingJson::wallTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

QJsonValue MeetingJson::instant(const QDateTime& time) {
    return time.isValid() ? QJsonValue(RecordJson::isoTime(time)) : QJsonValue(QJsonValue::Null);
}

// An unknown user gives an empty name rather than an error, so a record whose user is missing can
// still be written.
QString MeetingJson::userName(qint64 userId) const {
    const User* u = store_.user(userId);
    return u ? u->name : QString();
}

QString MeetingJson::userAvatar(qint64 userId) const {
    const User* u = store_.user(userId);
    return u ? u->avatarUrl : QString();
}

QJsonObject MeetingJson::meeting(const Meeting& m) const {
    // An unset end is written as null, whereas an unset start_at becomes an empty string through
    // wallTime.
    const QJsonValue endAt =
        m.endAt.isValid() ? QJsonValue(wallTime(m.endAt)) : QJsonValue(QJsonValue::Null);
    // The password shows up only as a 1 or 0 flag. "recording" is the option chosen at creation
    // and does not tell whether a recording runs now. "participant_count" counts present members,
    // not those who left.
    return QJsonObject{
        {"id", m.id},
        {"title", m.title},
        {"code", m.code},
        {"host_id", m.hostId},
        {"host_name", userName(m.hostId)},
        {"status", m.status},
        {"meeting_type", m.meetingType},
        {"start_at", wallTime(m.startAt)},
        {"end_at", endAt},
        {"actual_start_at", instant(m.actualStartAt)},
        {"actual_end_at", instant(m.actualEndAt)},
        {"has_password", m.hasPassword() ? 1 : 0},
        {"recording", m.recording ? 1 : 0},
        {"max_participants", m.maxParticipants},
        {"max_video", m.maxVideo},
        {"max_audio", m.maxAudio},
        {"qr_code_url", QString()},
        {"chat_conv_id", m.chatConvId},
        {"participant_count", int(m.presentIds().size())},
    };
}

// Name and avatar appear both in the nested user object and as flat fields, so both must stay in
// step. Flags are numbers, and a lowered hand gives null.
QJsonObject MeetingJson::participant(const MeetingMember& member) const {
    const QString name = userName(member.userId);
    const QString avatar = userAvatar(member.userId);
    return QJsonObject{
        {"user_id", member.userId},
        {"user", QJsonObject{{"id", member.userId}, {"name", name}, {"avatar_url", avatar}}},
        {"user_name", name},
        {"user_avatar", avatar},
        {"role", member.role},
        {"mic_enabled", member.micEnabled ? 1 : 0},
        {"cam_enabled", member.camEnabled ? 1 : 0},
        {"hand_raised_at", instant(member.handRaisedAt)},
        {"joined_at", instant(member.joinedAt)},
    };
}

// "ended_at" is null until an end time is set. The file name, addresses, length and size are not
// part of this shape.
QJsonObject MeetingJson::recording(const Recording& r) const {
    return QJsonObject{
        {"id", r.id},
        {"meeting_id", r.meetingId},
        {"status", r.status},
        {"started_at", instant(r.startedAt)},
        {"ended_at", instant(r.endedAt)},
        {"created_by", r.createdBy},
    };
}

QJsonObject MeetingJson::camera(const CameraSource& c) {
    return QJsonObject{
        {"channel_id", c.channelId},
        {"name", c.name},
        {"location", c.location},
        {"status", c.status},
        {"play_url", c.playUrl},
        {"expires_in", 0},
        {"source_type", c.sourceType},
        {"owner_user_id", c.ownerUserId},
        {"local_device_id", c.localDeviceId},
        {"local_audio_device_id", c.localAudioDeviceId},
    };
}

// Here the channel id is called "id", while camera() calls it "channel_id". Location and play
// address are left out.
QJsonObject MeetingJson::channel(const CameraSource& c) {
    return QJsonObject{
        {"id", c.channelId},
        {"name", c.name},
        {"source_type", c.sourceType},
        {"status", c.status},
        {"local_device_id", c.localDeviceId},
        {"device_info", QString()},
        {"local_audio_device_id", c.localAudioDeviceId},
        {"owner_user_id", c.ownerUserId},
    };
}

}  // namespace testserver
