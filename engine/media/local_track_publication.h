#pragma once

#include "engine/media/track_publication.h"

#include <QCoroTask>

namespace engine::media {

class LocalVideoTrack;
class LocalAudioTrack;

// A track this participant publishes.
class LocalTrackPublication : public TrackPublication {
public:
    std::shared_ptr<LocalVideoTrack> localVideoTrack() const;
    std::shared_ptr<LocalAudioTrack> localAudioTrack() const;

    // Keeps the publication but sends silence or black, and tells the others it is muted.
    virtual QCoro::Task<void> mute() = 0;
    virtual QCoro::Task<void> unmute() = 0;

protected:
    using TrackPublication::TrackPublication;
};

}  // namespace engine::media
