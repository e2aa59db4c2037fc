#include "engine/media/i420_buffer.h"

#include <cstring>

namespace engine::media {

I420Buffer::~I420Buffer() = default;

OwnedI420Buffer::OwnedI420Buffer(int width, int height) : width_(width), height_(height) {
    const int chroma = ((width + 1) / 2) * ((height + 1) / 2);
    bytes_ = QByteArray(width * height + 2 * chroma, '\0');
}

void OwnedI420Buffer::fill(uint8_t y, uint8_t u, uint8_t v) {
    const int chroma = chromaWidth() * chromaHeight();
    std::memset(mutableY(), y, static_cast<size_t>(width_) * height_);
    std::memset(mutableU(), u, chroma);
    std::memset(mutableV(), v, chroma);
}

}  // namespace engine::media
