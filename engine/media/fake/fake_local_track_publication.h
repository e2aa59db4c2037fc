/*
 * A local publication that remembers its room without owning it, so mute and unmute can still run
 * after the room is destroyed.
 */
#pragma once

#include "engine/media/local_track_publication.h"

#include <QPointer>

namespace engine::media {

class FakeMediaRoom;

class FakeLocalTrackPublication final : public LocalTrackPublication {
public:
    FakeLocalTrackPublication(FakeMediaRoom* room, Info info) : LocalTrackPublication(std::move(info)), room_(room) {}

    QCoro::Task<void> mute() override;
    QCoro::Task<void> unmute() override;

private:
    QPointer<FakeMediaRoom> room_;
};

}  // namespace engine::media
