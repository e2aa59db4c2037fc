/*
 * Hands each delivered frame to the registered sinks and tells subclasses through sinksChanged()
 * when sinks come, go or resize. Sinks are held as raw pointers, so one must be removed before it
 * is destroyed.
 */
#include "engine/media/video_track.h"

namespace engine::media {

VideoTrack::VideoTrack(TrackSource source, bool local, QString id)
    : MediaTrack(TrackKind::Video, source, local, std::move(id)) {}

VideoTrack::~VideoTrack() = default;

void VideoTrack::addSink(VideoSink* sink) {
    if (!sink || sinks_.contains(sink)) return;
    sinks_.append(sink);
    sinksChanged();
}

void VideoTrack::removeSink(VideoSink* sink) {
    if (sinks_.removeAll(sink) > 0) sinksChanged();
}

QSize VideoTrack::largestDisplaySize() const {
    QSize largest;
    for (VideoSink* sink : sinks_) {
        const QSize size = sink->displaySize();
        // An unset QSize is -1 by -1, so a hidden sink's product of 1 does not exceed the starting
        // 1.
        if (size.width() * size.height() > largest.width() * largest.height()) largest = size;
    }
    return largest;
}

void VideoTrack::displaySizeChanged() { sinksChanged(); }

void VideoTrack::deliverFrame(const VideoFrame& frame) {
    frameSize_ = frame.size();
    ++framesDelivered_;
    // A sink may remove itself (or another) while it handles the frame.
    const QList<VideoSink*> sinks = sinks_;
    for (VideoSink* sink : sinks) {
        // Checked against the live list, as a sink removed earlier in this pass may already be
        // destroyed.
        if (sinks_.contains(sink)) sink->onFrame(frame);
    }
}

}  // namespace engine::media
