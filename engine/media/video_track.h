#pragma once

#include "engine/media/media_track.h"
#include "engine/media/video_sink.h"

#include <QList>
#include <QSize>

namespace engine::media {

// A track of pictures; its frames reach every sink on the UI thread.
class VideoTrack : public MediaTrack {
public:
    ~VideoTrack() override;

    void addSink(VideoSink* sink);
    void removeSink(VideoSink* sink);
    int sinkCount() const { return static_cast<int>(sinks_.size()); }
    // The largest size at which some sink shows the track; empty when none shows it.
    QSize largestDisplaySize() const;
    // A sink tells the track that its displaySize() changed.
    void displaySizeChanged();

    QSize frameSize() const { return frameSize_; }
    quint64 framesDelivered() const { return framesDelivered_; }

    // Called by the implementation, on the UI thread, for every new picture.
    void deliverFrame(const VideoFrame& frame);

protected:
    VideoTrack(TrackSource source, bool local, QString id = {});
    // Sinks were added or removed or resized: a remote track can ask for another layer here.
    virtual void sinksChanged() {}

private:
    QList<VideoSink*> sinks_;
    QSize frameSize_;
    quint64 framesDelivered_ = 0;
};

}  // namespace engine::media
