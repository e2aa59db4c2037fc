#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "engine/media/media_types.h"
#include "features/meeting/models/participant_model.h"

namespace engine::media {
class MediaRoom;
class RemoteTrackPublication;
class VideoTrack;
class VideoView;
}  // namespace engine::media

namespace app {

class AvatarWidget;
class VideoSubscriptionManager;

// What a layout gives a tile.
struct VideoTileConfig {
    ParticipantModel participant{};
    bool isLocal = false;
    bool isSpeaking = false;
    bool isMain = false;
    std::shared_ptr<engine::media::MediaRoom> room{};
    int roomVersion = 0;
    std::function<void()> onTap{};  // none: the tile takes no clicks
};

// One meeting participant: their camera while it is received and turned on, else their avatar,
// with the name, microphone, raised-hand and camera-off badges, and a border for the speaker and
// the host. A tile of a remote participant retains their identity in the room's subscription
// manager from creation to destruction (or retire()), so their camera is received exactly while
// a tile shows them, at MEDIUM for a main tile and LOW otherwise. A tile that stays hidden (its
// area off stage) lets the count go until it shows again.
class VideoTile : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSpeakingBorder = 0xFF10B981;
    static constexpr QRgb kHostBorder = 0xFF2F6BFF;
    static constexpr QRgb kMicOffBadge = 0xFFF56C6C;
    static constexpr QRgb kHandBadge = 0xFFE6A23C;
    static constexpr QRgb kFill = 0xFF1F2329;
    static constexpr QRgb kCornerBackground = 0xFF000000;  // the room's black around the tiles
    static constexpr int kBorderWidth = 2;
    static constexpr int kThumbRadius = 10;
    static constexpr int kMainAvatarSize = 72;
    static constexpr int kThumbAvatarSize = 44;
    static constexpr int kBadgeSize = 16;
    static constexpr int kNameFontPx = 10;
    static constexpr int kMainNameMaxWidth = 200;
    static constexpr int kThumbNameMaxWidth = 100;
    static constexpr auto kMonitorTrackPrefix = "monitor_source_ch_";

    VideoTile(VideoSubscriptionManager& subscriptions, VideoTileConfig config,
              QWidget* parent = nullptr);
    ~VideoTile() override;

    // The layout rebuilt the tile: a new identity is released then retained, and the track is
    // looked for again when the identity, the room version or the camera flag changed.
    void setConfig(VideoTileConfig config);
    const VideoTileConfig& config() const { return config_; }

    // Lets the identity go now (before a deferred delete); the tile shows nothing more.
    void retire();

    // What the tile shows, for tests and the layouts.
    std::shared_ptr<engine::media::VideoTrack> track() const { return track_; }
    std::optional<QString> retainedIdentity() const { return identity_; }
    bool showsVideo() const;
    engine::media::VideoView* videoView() const { return view_; }
    QColor borderColor() const;  // transparent when none
    QString nameText() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void retainSubscription();
    void releaseSubscription();
    // Lets the count go when the tile is still hidden once the event loop comes back.
    void scheduleParkCheck();
    void releaseSubscription(engine::media::MediaRoom* room);
    void attachTrack();
    void setTrack(std::shared_ptr<engine::media::VideoTrack> track);
    engine::media::VideoQuality quality() const;
    void syncContent();
    int cornerRadius() const;

    VideoSubscriptionManager& subscriptions_;
    VideoTileConfig config_;
    std::shared_ptr<engine::media::VideoTrack> track_;
    std::optional<QString> identity_;
    engine::media::VideoQuality retainedQuality_ = engine::media::VideoQuality::Low;
    engine::media::VideoView* view_ = nullptr;
    AvatarWidget* avatar_ = nullptr;
    QWidget* decor_ = nullptr;
    int radiusPainted_ = -1;
    bool retired_ = false;
    bool parked_ = false;  // hidden: the count was let go until the tile shows again
};

}  // namespace app
