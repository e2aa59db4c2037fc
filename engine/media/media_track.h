#pragma once

#include "engine/media/media_types.h"

#include <QString>
#include <memory>

namespace engine::media {

// An audio or video track, local (captured here) or remote (received from the room).
class MediaTrack : public std::enable_shared_from_this<MediaTrack> {
public:
    virtual ~MediaTrack();
    MediaTrack(const MediaTrack&) = delete;
    MediaTrack& operator=(const MediaTrack&) = delete;

    // Unique per track object; a view keyed by it is rebuilt when the track is replaced.
    QString id() const { return id_; }
    // The server's id of the published track; empty for a local track not published yet.
    QString sid() const { return sid_; }
    TrackKind kind() const { return kind_; }
    TrackSource source() const { return source_; }
    QString name() const { return name_; }
    bool isLocal() const { return local_; }
    bool isMuted() const { return muted_; }

    // Set by the room implementation.
    void setSid(const QString& sid) { sid_ = sid; }
    void setName(const QString& name) { name_ = name; }
    void setMutedState(bool muted) { muted_ = muted; }

protected:
    MediaTrack(TrackKind kind, TrackSource source, bool local, QString id = {});

private:
    QString id_;
    QString sid_;
    QString name_;
    TrackKind kind_;
    TrackSource source_;
    bool local_;
    bool muted_ = false;
};

}  // namespace engine::media
