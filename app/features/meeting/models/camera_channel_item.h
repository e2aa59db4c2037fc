#pragma once

#include <QJsonObject>
#include <QString>

#include "features/meeting/models/camera_play_item.h"

namespace app {

// A registered source channel, as the register-local reply lists it.
struct CameraChannelItem {
    qint64 id = 0;  // the channelId of the same source in a play list
    QString name{};
    int sourceType = camera_source_type::kRtsp;
    int status = 0;
    QString localDeviceId{};

    // Throws JsonFormatError when a member has the wrong JSON kind ("device_info",
    // "local_audio_device_id" and "owner_user_id" are checked, not kept).
    static CameraChannelItem fromJson(const QJsonObject& json);

    friend bool operator==(const CameraChannelItem&, const CameraChannelItem&) = default;
};

}  // namespace app
