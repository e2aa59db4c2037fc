#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/video/screen_share_rules.h"

class QLabel;
class QScrollArea;
class QToolButton;

namespace engine::media {
class VideoTrack;
class VideoView;
}  // namespace engine::media

namespace app {

class RoomTiles;
class SharerLabel;
class ZoomPanView;

}  // namespace app

namespace engine {
class Router;
}

namespace app {

// The video area's body while somebody shares a screen: the share large (zoomable), who shares,
// a button to the full-screen page, and a strip of participants and camera sources. While this
// client shares, a notice stands in for its own screen. Holds nothing of its own: every
// setState() decides anew from the room.
class ScreenShareView : public QWidget {
    Q_OBJECT
public:
    // Room left at the bottom for the control bar, by window width.
    static constexpr int kBottomClearWide = 112;
    static constexpr int kBottomClearNarrow = 122;
    static constexpr int kStripHeightWide = 96;
    static constexpr int kStripHeightNarrow = 84;
    static constexpr int kStripInset = 10;
    static constexpr int kStripTop = 4;
    static constexpr int kStripGap = 6;
    static constexpr int kEntryWidthWide = 80;
    static constexpr int kEntryHeightWide = 88;
    static constexpr int kEntryWidthNarrow = 60;
    static constexpr int kEntryHeightNarrow = 76;
    static constexpr int kPlateInset = 8;

    // The strip's tiles come from |tiles|, shared with the layouts so that a participant keeps
    // one tile (and its camera) when a share starts or ends; the caller runs the tiles' pass
    // around setState().
    explicit ScreenShareView(RoomTiles& tiles, QWidget* parent = nullptr);
    ~ScreenShareView() override;

    // |wide|: the window is at least 900 logical pixels wide.
    void setState(const MeetingRoomState& state, bool wide);
    // Where the full-screen page goes; without a router it opens as a full-screen window.
    void setRouter(engine::Router* router) { router_ = router; }

    // What the last setState() found, for the area and the tests.
    const ScreenShareFinding& finding() const { return finding_; }
    bool stripVisible() const;
    // The strip's entries in order: participant tiles, then camera tiles.
    QList<QWidget*> stripEntries() const;
    engine::media::VideoView* shareVideo() const { return video_; }
    ZoomPanView* shareZoom() const { return zoom_; }
    QWidget* fullscreenButton() const;
    // The sharer plate's text; empty while hidden.
    QString sharerText() const;
    // The notice's title; empty while the share is shown.
    QString noticeText() const;

signals:
    // The full-screen button; the view opens the page itself as well when it has a router.
    void fullscreenRequested(std::shared_ptr<engine::media::VideoTrack> track,
                             std::optional<QString> label);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildMain();
    void rebuildStrip(const MeetingRoomState& state);
    void layoutView();

    void openFullscreen();

    void build();

    RoomTiles* tiles_;
    engine::Router* router_ = nullptr;
    bool wide_ = true;
    ScreenShareFinding finding_;
    QWidget* main_ = nullptr;
    ZoomPanView* zoom_ = nullptr;
    engine::media::VideoView* video_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeIcon_ = nullptr;
    QLabel* noticeTitle_ = nullptr;
    QLabel* noticeHint_ = nullptr;
    QToolButton* fullscreen_ = nullptr;
    SharerLabel* sharer_ = nullptr;
    QScrollArea* strip_ = nullptr;
    QWidget* stripRow_ = nullptr;
    QList<QPointer<QWidget>> entries_;  // owned by the tile set
};

}  // namespace app
