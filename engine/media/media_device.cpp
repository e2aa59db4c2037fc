/*
 * Maps a device kind to a fixed string; VideoInput breaks out of the switch to share the last
 * return with out-of-range values.
 */
#include "engine/media/media_device.h"

namespace engine::media {

QString MediaDevice::kindName() const {
    switch (kind) {
    case MediaDeviceKind::AudioInput: return QStringLiteral("audioinput");
    case MediaDeviceKind::AudioOutput: return QStringLiteral("audiooutput");
    case MediaDeviceKind::VideoInput: break;
    }
    return QStringLiteral("videoinput");
}

}  // namespace engine::media
