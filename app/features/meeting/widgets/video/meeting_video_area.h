#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/video/room_layout_rules.h"
#include "features/meeting/widgets/video/room_tiles.h"

namespace app {

class RoomLayoutView;
class VideoSubscriptionManager;

// The body of the meeting screen: the bottom layer (the HLS view or its loading view for a
// viewer, the screen-share view, or a room layout) with the meeting's overlays stacked above it.
// The page gives it every new room state with setState(); the area rebuilds its layout from it,
// reusing tiles by key, and calls the spotlight handler for clicks on tiles.
//
// The other views of the bottom layer come from their own widgets through factories, so the area
// shows them without knowing how they are made; a factory returns a widget parented to the area
// (or null to leave the layer empty) and is called again only when the layer changes.
class MeetingVideoArea : public QWidget {
    Q_OBJECT
public:
    // Layers over the video, bottom first.
    enum class Overlay {
        Whiteboard,
        TopBar,
        HandBanner,
        SigninPrompt,
        DowngradeWarning,
        ErrorToast,
        ControlBar,
        Drawer,
    };
    static constexpr int kOverlayCount = 8;

    // Where an overlay lies within the area, asked at every resize; none fills the area.
    using OverlayPlacement = std::function<QRect(QSize area)>;
    using LayerFactory = std::function<QWidget*(QWidget* parent, const MeetingRoomState& state)>;
    // Called with every new state while the layer's widget is shown (for the share view), within
    // the tiles' pass: tiles() asked for there are kept, the others go.
    using LayerUpdate = std::function<void(QWidget* layer, const MeetingRoomState& state, bool wide)>;

    MeetingVideoArea(VideoSubscriptionManager& subscriptions, RoomTiles::SpotlightHandler setSpotlight,
                     QWidget* parent = nullptr);
    ~MeetingVideoArea() override;

    void setState(const MeetingRoomState& state);
    const MeetingRoomState& state() const { return state_; }
    // Kept while the area exists; a narrow window shows the speaker layout without changing it.
    void setLayoutId(const QString& layoutId);
    QString layoutId() const { return layoutId_; }
    // The page's width test; by default the area's own width decides.
    void setWideOverride(std::optional<bool> wide);
    bool isWide() const;

    void setLayerFactory(VideoAreaLayer layer, LayerFactory factory, LayerUpdate update = {});

    // Puts |widget| (owned by the area from then on) in the overlay slot, replacing and deleting
    // what was there; null empties the slot. Visibility stays the caller's.
    void setOverlay(Overlay slot, QWidget* widget, OverlayPlacement placement = {});
    QWidget* overlay(Overlay slot) const;

    // What is shown, for the page and the tests.
    VideoAreaLayer currentLayer() const { return layer_; }
    RoomLayoutKind currentLayout() const;
    RoomTiles& tiles() { return *tiles_; }
    RoomLayoutView* layoutView() const { return layoutView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void showLayer(VideoAreaLayer layer);
    void placeOverlays();
    void stackOverlays();

    struct LayerSource {
        LayerFactory factory;
        LayerUpdate update;
    };

    std::unique_ptr<RoomTiles> tiles_;
    MeetingRoomState state_;
    QString layoutId_ = QString::fromLatin1(RoomLayoutRules::kDefaultLayoutId);
    std::optional<bool> wideOverride_;
    bool lastWide_ = false;
    VideoAreaLayer layer_ = VideoAreaLayer::Layout;
    bool layerShown_ = false;
    RoomLayoutView* layoutView_ = nullptr;
    QPointer<QWidget> layerWidget_;  // the factory's widget of the current layer
    std::array<LayerSource, 4> layerSources_{};
    std::array<QPointer<QWidget>, kOverlayCount> overlays_{};
    std::array<OverlayPlacement, kOverlayCount> placements_{};
};

}  // namespace app
