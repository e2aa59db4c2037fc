/*
 * Shows one bottom layer at a time, fills it from the room state and keeps the overlays placed and
 * stacked above it. The work meets in rebuild(): a new state always leads there, while a new
 * layout id, a change between wide and narrow, or a new factory for the shown layer does so only
 * once a layer is shown. It picks the layer, then updates it within a pass over the tiles, which
 * releases those not asked for. Before the first setState() there is no bottom layer, though
 * overlays can already be set.
 */
#include "features/meeting/widgets/video/meeting_video_area.h"

#include <QResizeEvent>

#include "features/meeting/widgets/live_stream/hls_loading_view.h"
#include "features/meeting/widgets/live_stream/hls_view.h"
#include "features/meeting/widgets/video/room_layout_view.h"

namespace app {

MeetingVideoArea::MeetingVideoArea(VideoSubscriptionManager& subscriptions,
                                   RoomTiles::SpotlightHandler setSpotlight, QWidget* parent)
    : QWidget(parent), tiles_(std::make_unique<RoomTiles>(subscriptions, std::move(setSpotlight))) {
    setObjectName(QStringLiteral("MeetingVideoArea"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    layoutView_ = new RoomLayoutView(*tiles_, this);
    layoutView_->hide();

    // A new URL does not change the layer, so showLayer() keeps the widget; the update function is
    // what carries the URL to it.
    setLayerFactory(
        VideoAreaLayer::HlsView,
        [](QWidget* parent, const MeetingRoomState& state) {
            return new HlsView(state.hlsUrl.value_or(QString()), parent);
        },
        [](QWidget* layer, const MeetingRoomState& state, bool) {
            if (auto* view = qobject_cast<HlsView*>(layer)) view->setHlsUrl(state.hlsUrl.value_or(QString()));
        });
    setLayerFactory(VideoAreaLayer::HlsLoading,
                    [](QWidget* parent, const MeetingRoomState&) { return new HlsLoadingView(parent); });
}

MeetingVideoArea::~MeetingVideoArea() {
    // The tiles' counts go before the widgets that hold them.
    tiles_.reset();
}

void MeetingVideoArea::setState(const MeetingRoomState& state) {
    state_ = state;
    rebuild();
}

void MeetingVideoArea::setLayoutId(const QString& layoutId) {
    // The id is kept even before the first state, and the first rebuild() then uses it.
    if (layoutId == layoutId_) return;
    layoutId_ = layoutId;
    if (layerShown_) rebuild();
}

void MeetingVideoArea::setWideOverride(std::optional<bool> wide) {
    wideOverride_ = wide;
    // Rebuilds only when the answer flips: an override of true on an area already 1000 pixels wide
    // changes nothing.
    if (layerShown_ && isWide() != lastWide_) rebuild();
}

bool MeetingVideoArea::isWide() const {
    return wideOverride_.value_or(RoomLayoutRules::isWide(width()));
}

void MeetingVideoArea::setLayerFactory(VideoAreaLayer layer, LayerFactory factory,
                                       LayerUpdate update) {
    layerSources_[size_t(layer)] = {std::move(factory), std::move(update)};
    // Layout is left out because it is drawn by layoutView_, not by a factory. For a layer not on
    // screen, the factory is just stored until showLayer() needs it. Clearing layerShown_ is what
    // gets showLayer() past its early return.
    if (layerShown_ && layer == layer_ && layer != VideoAreaLayer::Layout) {
        // The shown layer is made anew by the new factory.
        layerShown_ = false;
        rebuild();
    }
}

void MeetingVideoArea::setOverlay(Overlay slot, QWidget* widget, OverlayPlacement placement) {
    QPointer<QWidget>& current = overlays_[size_t(slot)];
    // The same widget may be passed again to change its placement, and must not be deleted then.
    if (current && current != widget) current->deleteLater();
    current = widget;
    placements_[size_t(slot)] = std::move(placement);
    if (widget) {
        // Read before setParent(), which hides the widget. A widget that was visible or never
        // shown or hidden is shown again; one the caller hid explicitly stays hidden.
        const bool hidden = widget->isHidden();
        widget->setParent(this);
        widget->setVisible(!hidden || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
    }
    placeOverlays();
    stackOverlays();
}

QWidget* MeetingVideoArea::overlay(Overlay slot) const { return overlays_[size_t(slot)]; }

RoomLayoutKind MeetingVideoArea::currentLayout() const { return layoutView_->kind(); }

void MeetingVideoArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutView_->setGeometry(rect());
    if (layerWidget_) layerWidget_->setGeometry(rect());
    // Most resizes only move things. Without an override, going from 1000 to 880 pixels crosses
    // the limit of 900 and needs a new layout.
    if (layerShown_ && isWide() != lastWide_) rebuild();
    placeOverlays();
}

void MeetingVideoArea::rebuild() {
    const bool wide = isWide();
    lastWide_ = wide;
    // Comes before the pass, so that layer_ and layerWidget_ already stand for the new state when
    // the tiles are asked for.
    showLayer(RoomLayoutRules::bottomLayer(state_));

    tiles_->beginPass();
    if (layer_ == VideoAreaLayer::Layout) {
        layoutView_->build(state_, layoutId_, wide);
    } else if (layerWidget_) {
        // Inside the pass: a view that takes its tiles from the area (the share view's strip)
        // keeps the layout's tiles, and with them their cameras.
        if (const auto& update = layerSources_[size_t(layer_)].update) update(layerWidget_, state_, wide);
    }
    // Every tile the pass did not ask for lets its participant go: a view without tiles receives
    // no camera.
    tiles_->endPass();
    // A layer widget made in this rebuild starts above its siblings, so the overlays have to be
    // raised over it again.
    stackOverlays();
}

void MeetingVideoArea::showLayer(VideoAreaLayer layer) {
    if (layerShown_ && layer == layer_) return;
    layer_ = layer;
    layerShown_ = true;
    if (layerWidget_) {
        layerWidget_->hide();
        // Deleted once control is back in the event loop; clearing the pointer now keeps the area
        // from using the old widget meanwhile.
        layerWidget_->deleteLater();
        layerWidget_ = nullptr;
    }
    if (layer == VideoAreaLayer::Layout) {
        layoutView_->setGeometry(rect());
        layoutView_->show();
        return;
    }
    layoutView_->hide();
    // With no factory, or one that returns null, the layer stays empty and the area's black
    // background shows.
    if (const auto& factory = layerSources_[size_t(layer)].factory) {
        layerWidget_ = factory(this, state_);
        if (layerWidget_) {
            layerWidget_->setParent(this);
            layerWidget_->setGeometry(rect());
            layerWidget_->show();
        }
    }
}

void MeetingVideoArea::placeOverlays() {
    for (int i = 0; i < kOverlayCount; ++i) {
        QWidget* widget = overlays_[size_t(i)];
        if (!widget) continue;
        const auto& placement = placements_[size_t(i)];
        // The placement gets the area's size and answers in the area's own coordinates.
        widget->setGeometry(placement ? placement(size()) : rect());
    }
}

void MeetingVideoArea::stackOverlays() {
    // Bottom first: raising in order leaves the last slot on top.
    for (const auto& widget : overlays_) {
        if (widget) widget->raise();
    }
}

}  // namespace app
