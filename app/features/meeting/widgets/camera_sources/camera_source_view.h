#pragma once

#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

#include "features/meeting/models/camera_play_item.h"

class QToolButton;
class QWidget;

namespace engine::media {
class MediaRoom;
class RemoteTrackPublication;
class VideoTrack;
class VideoView;
}  // namespace engine::media

namespace app {

class MonitorSourcePool;
class MonitorStream;
class MpvPlayer;
class MpvVideoView;

// The live picture of one camera source, for the tiles that show it. A capture device (type 4)
// comes from its media-room track, found by name, with a counted subscription to a remote one;
// any other source plays its address through a counted stream of the pool. The views are made as
// children of |host|, which places them and draws everything else; |changed| asks it to sync().
class CameraSourceView : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString trackViewName;
        QString streamViewName;
        // Whether a publication found before its track is subscribed is waited for.
        bool waitForSubscription = true;
    };

    // |source| is the one source this view stays; |pool| must outlive it.
    CameraSourceView(QWidget* host, const CameraPlayItem& source, MonitorSourcePool* pool,
                     Options options);
    ~CameraSourceView() override;

    // The media-room track name of a capture-device source.
    static QString trackName(const CameraPlayItem& item);
    // Whether a network source's address may be opened.
    static bool isAllowedStreamUrl(const QString& url);

    bool isCapture() const;
    // Looks the capture track up in |room|, holding it, or waits for it to be subscribed.
    void attachTrack(engine::media::MediaRoom* room);
    // Drops what was held or listened to in the room the track came from.
    void letGoOfRoom();
    // A tile's new settings: |item| stays this view's source (its name and status may change),
    // and a capture track is looked up again in a new room or after the room changed.
    void follow(CameraPlayItem& item, engine::media::MediaRoom* room, bool roomChanged,
                bool versionChanged);
    // Plays the source's address; an empty one stays idle.
    void openStream();
    // Nothing will play (offline, no address); the tile shows why.
    void markFailed() { playFailed_ = true; }

    // Makes or updates the views for the current track or stream; a failed stream is let go.
    void sync();
    // Lays the views over |area|, rounded by |radius|.
    void place(const QRect& area, int radius);

    std::shared_ptr<engine::media::VideoTrack> track() const { return track_; }
    std::shared_ptr<engine::media::RemoteTrackPublication> subscribedPublication() const;
    MonitorStream* stream() const { return stream_.get(); }
    bool playFailed() const { return playFailed_; }
    bool showsVideo() const;
    engine::media::VideoView* trackView() const { return trackView_; }
    MpvVideoView* streamView() const { return streamView_; }
    // The stream's sound switch, over its view.
    QToolButton* soundButton() const { return soundButton_; }

signals:
    void changed();
    void tapped();  // on the stream view, which takes the clicks itself

private:
    void listenTrackSubscribed(engine::media::MediaRoom* room);
    // The owner stopped publishing or left: the tile waits again instead of freezing.
    void listenTrackGone(engine::media::MediaRoom* room);
    void dropTrack(engine::media::MediaRoom* room);
    void setTrack(std::shared_ptr<engine::media::VideoTrack> track);
    void makeSoundButton(MpvPlayer* player);
    void holdPublication(std::shared_ptr<engine::media::RemoteTrackPublication> publication);

    QWidget* host_;
    const CameraPlayItem source_;
    MonitorSourcePool* pool_;
    const Options options_;
    std::shared_ptr<engine::media::VideoTrack> track_;
    std::weak_ptr<engine::media::RemoteTrackPublication> subscribed_;
    std::shared_ptr<MonitorStream> stream_;
    bool playFailed_ = false;
    QMetaObject::Connection trackListener_;
    QMetaObject::Connection goneListener_;
    QMetaObject::Connection localGoneListener_;
    QMetaObject::Connection streamListener_;
    engine::media::VideoView* trackView_ = nullptr;
    MpvVideoView* streamView_ = nullptr;
    QToolButton* soundButton_ = nullptr;
};

}  // namespace app
