#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "features/meeting/models/camera_play_item.h"
#include "shared/widgets/tap_gesture.h"

namespace engine::media {
class MediaRoom;
class RemoteTrackPublication;
class VideoTrack;
}  // namespace engine::media

namespace app {

class BusySpinner;
class CameraOwnerToggle;
class CameraSourceView;
class MonitorSourcePool;

// What the camera grid gives one of its tiles.
struct CameraTileConfig {
    CameraPlayItem item{};
    bool spotlight = false;  // shown enlarged
    std::function<void()> onTap{};
    qint64 myUserId = 0;
    std::shared_ptr<engine::media::MediaRoom> room{};
    int roomVersion = 0;
    bool isActive = false;  // enabled in the meeting
    std::function<void()> onToggle{};
};

// One source of the camera grid, live. A capture device (type 4) is shown from its media-room
// track, found by name; any other source is played from its address. A source that is offline or
// has no address starts as a placeholder. The remote track and the stream are held through the
// pool's counts, so closing the grid or dropping a tile lets go of exactly what it took.
class CameraTile : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFill = 0xFF1A1D24;
    static constexpr int kRadius = 8;
    static constexpr QRgb kOnline = 0xFF34D399;
    static constexpr QRgb kGrey = 0xFF999999;
    static constexpr int kDotSize = 6;
    static constexpr int kDotGap = 6;
    static constexpr int kToggleInset = 6;
    static constexpr int kIconGap = 6;
    static constexpr int kSpinnerSize = 24;

    // Sizes that differ between the enlarged tile and a grid cell.
    struct Sizes {
        int stripPadH;
        int stripPadV;
        int namePx;
        int statePx;
        int iconSize;
        int placeholderPx;
    };
    static constexpr Sizes kSpotlightSizes{12, 8, 13, 11, 48, 13};
    static constexpr Sizes kGridSizes{8, 5, 11, 9, 28, 11};

    // |pool| defaults to the process's one.
    explicit CameraTile(CameraTileConfig config, QWidget* parent = nullptr,
                        MonitorSourcePool* pool = nullptr);
    ~CameraTile() override;

    // The grid rebuilt: another room or room version looks for the track again; the enabled flag
    // and the actions follow. The source stays the one the tile was made for.
    void setConfig(CameraTileConfig config);
    const CameraTileConfig& config() const { return config_; }

    std::shared_ptr<engine::media::VideoTrack> track() const;
    std::shared_ptr<engine::media::RemoteTrackPublication> subscribedPublication() const;
    bool playFailed() const;
    bool showsVideo() const;
    bool showsSpinner() const;
    // The translation key of the placeholder text; empty while video or the spinner shows.
    QString placeholderKey() const;
    // The owner's state after the name ("camera.pushing" / "camera.notEnabled"), empty for others.
    QString ownerStateKey() const;
    CameraOwnerToggle* toggle() const { return toggle_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const Sizes& sizes() const { return config_.spotlight ? kSpotlightSizes : kGridSizes; }
    bool isCapture() const;
    void rebuild();
    void placeChildren();
    void paintNameStrip(QPainter& p);

    CameraTileConfig config_;
    std::unique_ptr<CameraSourceView> source_;
    BusySpinner* spinner_ = nullptr;
    QWidget* overlay_ = nullptr;  // the name strip, above the views
    CameraOwnerToggle* toggle_ = nullptr;
    TapGesture tap_;
};

}  // namespace app
