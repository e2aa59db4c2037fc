#pragma once

#include "engine/media/media_types.h"

#include <QSize>
#include <QString>
#include <memory>

namespace engine::media {

class MediaTrack;
class VideoTrack;
class AudioTrack;

// A track as the room announces it: what it is, and its track once there is one here.
class TrackPublication {
public:
    struct Info {
        QString sid;
        QString name;
        TrackKind kind = TrackKind::Video;
        TrackSource source = TrackSource::Unknown;
        bool muted = false;
        bool simulcasted = false;
        QSize dimensions;  // the full layer's size, when the publisher gave it
        QString mimeType;  // for example "video/VP8"
    };

    virtual ~TrackPublication();
    TrackPublication(const TrackPublication&) = delete;
    TrackPublication& operator=(const TrackPublication&) = delete;

    QString sid() const { return info_.sid; }
    QString name() const { return info_.name; }
    TrackKind kind() const { return info_.kind; }
    TrackSource source() const { return info_.source; }
    bool isMuted() const { return info_.muted; }
    bool isSimulcasted() const { return info_.simulcasted; }
    QSize dimensions() const { return info_.dimensions; }
    QString mimeType() const { return info_.mimeType; }
    const Info& info() const { return info_; }

    // The local track, or the remote one while subscribed; null otherwise.
    std::shared_ptr<MediaTrack> track() const { return track_; }
    std::shared_ptr<VideoTrack> videoTrack() const;
    std::shared_ptr<AudioTrack> audioTrack() const;

    // Set by the room implementation.
    void setInfo(const Info& info) { info_ = info; }
    void setMutedState(bool muted);
    void setTrack(std::shared_ptr<MediaTrack> track) { track_ = std::move(track); }

protected:
    explicit TrackPublication(Info info) : info_(std::move(info)) {}

private:
    Info info_;
    std::shared_ptr<MediaTrack> track_;
};

}  // namespace engine::media
