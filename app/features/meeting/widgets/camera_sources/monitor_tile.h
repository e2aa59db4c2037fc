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
class VideoView;
}  // namespace engine::media

namespace app {

class CameraSourceView;
class MonitorSourcePool;
class MonitorStream;
class MpvVideoView;

// What a layout gives a camera-source tile.
struct MonitorTileConfig {
    CameraPlayItem item{};
    std::shared_ptr<engine::media::MediaRoom> room{};
    int roomVersion = 0;
    std::function<void()> onTap{};  // none: the tile takes no clicks
};

// One enabled camera source in the room. A participant's capture device (type 4) is shown from
// its media-room track, found by name; the tile holds a counted subscription to a remote one, so
// two tiles of one source share it. Any other source is played from its address (rtsp, rtsps,
// srt, http, https only) by a counted libmpv stream shared by the tiles of that source.
class MonitorTile : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFill = 0xFF1E293B;
    static constexpr QRgb kBorder = 0xFF2F6BFF;
    static constexpr double kBorderOpacity = 0.6;
    static constexpr double kBorderWidth = 1.5;
    static constexpr int kRadius = 10;
    static constexpr QRgb kOnlineDot = 0xFF34D399;
    static constexpr QRgb kOfflineDot = 0xFF999999;
    static constexpr int kDotSize = 6;
    static constexpr int kDotGap = 5;
    static constexpr int kNamePx = 10;
    static constexpr int kIconSize = 28;
    static constexpr int kIconGap = 4;
    static constexpr int kPlaceholderPx = 10;

    // |pool| defaults to the process's one.
    explicit MonitorTile(MonitorTileConfig config, QWidget* parent = nullptr,
                         MonitorSourcePool* pool = nullptr);
    ~MonitorTile() override;

    // The layout rebuilt the tile: another room or room version looks for the track again. The
    // source itself stays the one the tile was made for.
    void setConfig(MonitorTileConfig config);
    const MonitorTileConfig& config() const { return config_; }

    // The media-room track name of a capture-device source.
    static QString trackName(const CameraPlayItem& item);
    // Whether a network source's address may be opened.
    static bool isAllowedStreamUrl(const QString& url);

    // What the tile shows, for tests and the layouts.
    std::shared_ptr<engine::media::VideoTrack> track() const;
    std::shared_ptr<engine::media::RemoteTrackPublication> subscribedPublication() const;
    MonitorStream* stream() const;
    bool playFailed() const;
    bool showsVideo() const;
    // The translation key of the placeholder shown; empty while video shows.
    QString placeholderKey() const;
    engine::media::VideoView* videoView() const;
    MpvVideoView* streamView() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void makeSource();
    void startSource();
    bool isCapture() const;
    void rebuild();
    void placeChildren();

    MonitorTileConfig config_;
    MonitorSourcePool* pool_ = nullptr;
    std::unique_ptr<CameraSourceView> source_;
    bool parked_ = false;  // hidden: nothing is played or held until the tile shows again
    QWidget* nameStrip_ = nullptr;
    TapGesture tap_;
};

}  // namespace app
