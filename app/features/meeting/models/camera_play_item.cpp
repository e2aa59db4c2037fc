/*
 * Converts a camera source from and to JSON and tells whether a user owns it. fromJson() and
 * toJson() name the same ten keys, so a new field has to be added to both or it is lost on the way
 * back.
 */
#include "features/meeting/models/camera_play_item.h"

#include "shared/models/json_fields.h"

namespace app {

CameraPlayItem CameraPlayItem::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    CameraPlayItem c;
    c.channelId = readInt(json, QStringLiteral("channel_id"));
    c.name = readText(json, QStringLiteral("name"));
    c.location = readText(json, QStringLiteral("location"));
    // A source that reports no status counts as offline.
    c.status = static_cast<int>(readInt(json, QStringLiteral("status"), camera_status::kOffline));
    c.playUrl = readText(json, QStringLiteral("play_url"));
    c.expiresIn = readInt(json, QStringLiteral("expires_in"));
    c.sourceType =
        static_cast<int>(readInt(json, QStringLiteral("source_type"), camera_source_type::kRtsp));
    c.ownerUserId = readInt(json, QStringLiteral("owner_user_id"));
    c.localDeviceId = readText(json, QStringLiteral("local_device_id"));
    c.localAudioDeviceId = readText(json, QStringLiteral("local_audio_device_id"));
    return c;
}

// Defaults are written as well: an item read without a status or source type comes back out with
// status 2 and source_type 1.
QJsonObject CameraPlayItem::toJson() const {
    return QJsonObject{
        {QStringLiteral("channel_id"), channelId},
        {QStringLiteral("name"), name},
        {QStringLiteral("location"), location},
        {QStringLiteral("status"), status},
        {QStringLiteral("play_url"), playUrl},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("source_type"), sourceType},
        {QStringLiteral("owner_user_id"), ownerUserId},
        {QStringLiteral("local_device_id"), localDeviceId},
        {QStringLiteral("local_audio_device_id"), localAudioDeviceId},
    };
}

// The owner alone is not enough. For user 7, a source of type 1 with owner 7 gives false, and the
// same owner with type 4 gives true.
bool CameraPlayItem::isMine(qint64 userId) const {
    return sourceType == camera_source_type::kLocalDevice && ownerUserId == userId;
}

}  // namespace app
