#include "engine/media/livekit/webrtc_i420_buffer.h"

#include <QImage>
#include <third_party/libyuv/include/libyuv/convert_argb.h>

namespace engine::media {

QImage WebRtcI420Buffer::toImage() const {
    QImage image(width(), height(), QImage::Format_RGB32);
    if (image.isNull()) return image;  // no picture, or too large for a QImage: nothing to show
    // libyuv's ARGB is Qt's RGB32 in memory on a little-endian machine, alpha set to opaque.
    if (libyuv::I420ToARGB(dataY(), strideY(), dataU(), strideU(), dataV(), strideV(), image.bits(),
                           int(image.bytesPerLine()), width(), height()) != 0)
        return I420Buffer::toImage();
    return image;
}

}  // namespace engine::media
