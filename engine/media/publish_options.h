#pragma once

#include "engine/media/media_types.h"

#include <QList>
#include <QString>
#include <optional>

namespace engine::media {

struct VideoEncoding {
    int maxBitrate = 0;    // bit/s
    int maxFramerate = 0;  // frames per second
};

// One simulcast layer below the full one, as a size and an encoding.
struct VideoLayer {
    int width = 0;
    int height = 0;
    VideoEncoding encoding;
};

struct BackupCodec {
    bool enabled = true;
    VideoCodec codec = VideoCodec::VP8;
    bool simulcast = true;
};

struct VideoPublishOptions {
    QString name;  // the publication's name; empty: the track source's name
    VideoCodec codec = VideoCodec::VP8;
    bool simulcast = true;
    std::optional<VideoEncoding> encoding;             // camera and named tracks
    std::optional<VideoEncoding> screenShareEncoding;  // screen shares
    QList<VideoLayer> simulcastLayers;                 // empty: the client's layers for the size
    QList<VideoLayer> screenShareSimulcastLayers;
    BackupCodec backupCodec;
};

struct AudioPublishOptions {
    QString name;  // empty: the track source's name
    bool dtx = true;
    bool red = true;
    int maxBitrate = 0;  // 0: the codec's default
};

}  // namespace engine::media
