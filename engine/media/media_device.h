#pragma once

#include <QList>
#include <QString>

namespace engine::media {

enum class MediaDeviceKind { VideoInput, AudioInput, AudioOutput };

// One hardware device as the media client lists it.
struct MediaDevice {
    QString deviceId;
    QString label;
    MediaDeviceKind kind = MediaDeviceKind::VideoInput;

    // "videoinput", "audioinput" or "audiooutput".
    QString kindName() const;
    friend bool operator==(const MediaDevice&, const MediaDevice&) = default;
};

}  // namespace engine::media
