#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

class QImage;

namespace engine::media {

// A decoded picture in planar YUV 4:2:0; chroma planes are half size, rounded up.
class I420Buffer {
public:
    virtual ~I420Buffer();

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const uint8_t* dataY() const = 0;
    virtual const uint8_t* dataU() const = 0;
    virtual const uint8_t* dataV() const = 0;
    virtual int strideY() const = 0;
    virtual int strideU() const = 0;
    virtual int strideV() const = 0;

    int chromaWidth() const { return (width() + 1) / 2; }
    int chromaHeight() const { return (height() + 1) / 2; }

    // The picture in RGB (BT.601, limited range). A buffer that has a faster converter at hand
    // gives the same picture through it.
    virtual QImage toImage() const;
};

// An I420 picture in memory of its own, with tight strides.
class OwnedI420Buffer final : public I420Buffer {
public:
    OwnedI420Buffer(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    const uint8_t* dataY() const override { return data(0); }
    const uint8_t* dataU() const override { return data(planeOffsetU()); }
    const uint8_t* dataV() const override { return data(planeOffsetV()); }
    int strideY() const override { return width_; }
    int strideU() const override { return chromaWidth(); }
    int strideV() const override { return chromaWidth(); }

    uint8_t* mutableY() { return mutableData(0); }
    uint8_t* mutableU() { return mutableData(planeOffsetU()); }
    uint8_t* mutableV() { return mutableData(planeOffsetV()); }

    // Every pixel of the picture set to one colour.
    void fill(uint8_t y, uint8_t u, uint8_t v);

private:
    int planeOffsetU() const { return width_ * height_; }
    int planeOffsetV() const { return planeOffsetU() + chromaWidth() * chromaHeight(); }
    const uint8_t* data(int offset) const { return reinterpret_cast<const uint8_t*>(bytes_.constData()) + offset; }
    uint8_t* mutableData(int offset) { return reinterpret_cast<uint8_t*>(bytes_.data()) + offset; }

    int width_;
    int height_;
    QByteArray bytes_;
};

}  // namespace engine::media
