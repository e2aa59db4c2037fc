/*
 * Holds the settings of the room's video area and the view that lays out its tiles. The
 * constructor creates the tiles first, because the layout view takes a reference to them. The
 * setters below only store what they are given, with layers and overlays kept in arrays indexed by
 * their enum value.
 */
#include "features/meeting/widgets/meeting_video_area.h"

#include "features/meeting/widgets/room_layout_view.h"

namespace app {

MeetingVideoArea::MeetingVideoArea(VideoSubscriptionManager& subscriptions,
                                   RoomTiles::SpotlightHandler setSpotlight, QWidget* parent)
    : QWidget(parent), tiles_(std::make_unique<RoomTiles>(subscriptions, std::move(setSpotlight))) {
    layoutView_ = new RoomLayoutView(*tiles_, this);
}
MeetingVideoArea::~MeetingVideoArea() = default;
void MeetingVideoArea::setState(const MeetingRoomState& state) { state_ = state; }
void MeetingVideoArea::setLayoutId(const QString& layoutId) { layoutId_ = layoutId; }
void MeetingVideoArea::setWideOverride(std::optional<bool> wide) { wideOverride_ = wide; }
// An override wins even when it is false; without one the present width is judged again on each
// call.
bool MeetingVideoArea::isWide() const { return wideOverride_.value_or(RoomLayoutRules::isWide(width())); }
// A second call for the same layer replaces both its factory and its update function.
void MeetingVideoArea::setLayerFactory(VideoAreaLayer layer, LayerFactory factory, LayerUpdate update) {
    layerSources_[size_t(layer)] = {std::move(factory), std::move(update)};
}
void MeetingVideoArea::setOverlay(Overlay slot, QWidget* widget, OverlayPlacement placement) {
    overlays_[size_t(slot)] = widget;
    placements_[size_t(slot)] = std::move(placement);
}
QWidget* MeetingVideoArea::overlay(Overlay slot) const { return overlays_[size_t(slot)]; }
RoomLayoutKind MeetingVideoArea::currentLayout() const { return layoutView_->kind(); }
void MeetingVideoArea::resizeEvent(QResizeEvent*) {}
void MeetingVideoArea::rebuild() {}
void MeetingVideoArea::showLayer(VideoAreaLayer) {}
void MeetingVideoArea::placeOverlays() {}
void MeetingVideoArea::stackOverlays() {}

}  // namespace app
