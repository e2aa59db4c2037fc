#pragma once

#include <memory>

#include <QtGlobal>

namespace engine::media {
class MediaRoom;
class VideoTrack;
}  // namespace engine::media

namespace app {

// The peer's picture: the first video publication of "u-<peer id>" that is not a screen share and
// has its track, in publication order. Null without a room or such a publication.
std::shared_ptr<engine::media::VideoTrack> peerVideoTrack(const engine::media::MediaRoom* room,
                                                          qint64 peerUserId);
// This side's camera, by the same rule among the local publications.
std::shared_ptr<engine::media::VideoTrack> localVideoTrack(const engine::media::MediaRoom* room);

}  // namespace app
