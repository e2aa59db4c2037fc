/*
 * Builds the common part of a track, generating a random UUID without braces as the id when none
 * is given.
 */
#include "engine/media/media_track.h"

#include <QUuid>

namespace engine::media {

MediaTrack::MediaTrack(TrackKind kind, TrackSource source, bool local, QString id)
    : id_(id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : std::move(id)),
      kind_(kind),
      source_(source),
      local_(local) {}

MediaTrack::~MediaTrack() = default;

}  // namespace engine::media
