/*
 * Reads one source channel from JSON, storing the fields the model has and merely checking the
 * rest.
 */
#include "features/meeting/models/camera_channel_item.h"

#include "shared/models/json_fields.h"

namespace app {

CameraChannelItem CameraChannelItem::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    CameraChannelItem c;
    c.id = readInt(json, QStringLiteral("id"));
    c.name = readText(json, QStringLiteral("name"));
    c.sourceType =
        static_cast<int>(readInt(json, QStringLiteral("source_type"), camera_source_type::kRtsp));
    c.status = static_cast<int>(readInt(json, QStringLiteral("status")));
    c.localDeviceId = readText(json, QStringLiteral("local_device_id"));
    // Nothing is stored from these three keys, but the calls still matter: a value of the wrong
    // kind has to fail the parse here too.
    checkText(json, QStringLiteral("device_info"));
    checkText(json, QStringLiteral("local_audio_device_id"));
    checkNumber(json, QStringLiteral("owner_user_id"));
    return c;
}

}  // namespace app
