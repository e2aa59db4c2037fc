#pragma once

#include <QJsonObject>
#include <QString>

namespace app {

// Camera-source kinds, as numbers on the wire.
namespace camera_source_type {
inline constexpr int kRtsp = 1;
inline constexpr int kNdi = 2;
inline constexpr int kSrt = 3;
inline constexpr int kLocalDevice = 4;  // a participant's own capture device
}  // namespace camera_source_type

namespace camera_status {
inline constexpr int kOnline = 1;  // every other value is offline
inline constexpr int kOffline = 2;
}  // namespace camera_status

// A camera source attached to a meeting.
struct CameraPlayItem {
    qint64 channelId = 0;  // the source's key (tiles, the enabled set, track names)
    QString name{};
    QString location{};
    int status = camera_status::kOffline;
    QString playUrl{};
    qint64 expiresIn = 0;  // carried back unchanged
    int sourceType = camera_source_type::kRtsp;
    qint64 ownerUserId = 0;  // who registered a local device
    QString localDeviceId{};
    QString localAudioDeviceId{};

    // Throws JsonFormatError when a member has the wrong JSON kind.
    static CameraPlayItem fromJson(const QJsonObject& json);
    // All ten keys, in the wire order.
    QJsonObject toJson() const;

    // A local capture device registered by |userId|.
    bool isMine(qint64 userId) const;
    bool isOnline() const { return status == camera_status::kOnline; }

    friend bool operator==(const CameraPlayItem&, const CameraPlayItem&) = default;
};

}  // namespace app
