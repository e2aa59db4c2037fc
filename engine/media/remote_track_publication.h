#pragma once

#include "engine/media/track_publication.h"

namespace engine::media {

// A track another participant publishes. Requests here are not awaited: the room announces
// their outcome (track subscribed, unsubscribed, subscription failed).
class RemoteTrackPublication : public TrackPublication {
public:
    bool isSubscribed() const { return track() != nullptr; }
    // Whether this client wants the track (asked for it and has not let it go).
    bool isDesired() const { return desired_; }
    VideoQuality videoQuality() const { return quality_; }

    // Asking for the state the publication already has does nothing; a wanted track that is not
    // here (a reconnect lost it, the server refused it) is asked for again. A track that was
    // unpublished is never asked for again.
    virtual void setSubscribed(bool subscribed) = 0;
    // The simulcast layer to receive; only for video.
    virtual void setVideoQuality(VideoQuality quality) = 0;

    // Set by the room implementation.
    void setDesiredState(bool desired) { desired_ = desired; }
    void setQualityState(VideoQuality quality) { quality_ = quality; }

protected:
    using TrackPublication::TrackPublication;

private:
    bool desired_ = false;
    VideoQuality quality_ = VideoQuality::High;
};

}  // namespace engine::media
