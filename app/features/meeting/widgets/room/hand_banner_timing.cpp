/*
 * Holds at most one event and signals changed whenever it is set or cleared.
 */
#include "features/meeting/widgets/room/hand_banner_timing.h"

#include <QPointer>

#include "features/meeting/providers/room_clock.h"

namespace app {

HandBannerTiming::HandBannerTiming(std::shared_ptr<RoomClock> clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {}

HandBannerTiming::~HandBannerTiming() = default;

void HandBannerTiming::show(const HandRaiseEvent& event) {
    // The old timer goes first, so an earlier event's time does not cut the new one short.
    timer_.reset();
    current_ = event;
    emit changed();
    QPointer<HandBannerTiming> self(this);
    timer_ = clock_->start(kShowFor, false, [self] {
        // Covers both this object being gone and a dismiss() that already cleared the event.
        if (!self || !self->current_) return;
        self->current_.reset();
        emit self->changed();
    });
}

void HandBannerTiming::dismiss() {
    if (!current_) return;
    current_.reset();
    emit changed();
}

}  // namespace app
