#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/services/video_subscription_manager.h"

namespace engine::media {
class LocalAudioTrack;
class LocalTrackPublication;
class LocalVideoTrack;
class MediaRoom;
class Participant;
}  // namespace engine::media

namespace app {

class MeetingDeviceReporter;
class MonitorInputGuard;
struct MeetingRoomEnvironment;

// The live media of one meeting room: the media room, this member's microphone, camera and screen
// share in it, which remote tracks it receives, this computer's capture sources published into it
// (with the system's default capture endpoint they borrow) and the capture-device reporter.
//
// close() is the one place where all of it ends; afterwards nothing connects, publishes or reports
// again, and a connection still being made is dropped when it completes. The meeting room notifier
// owns one for the room's life and reads the room's events through changed().
class MeetingMedia : public QObject {
    Q_OBJECT
public:
    // What a room event asks of the meeting room, done in this order.
    enum Reaction {
        kRefreshMembers = 1 << 0,
        kRoomChanged = 1 << 1,
        kCheckShare = 1 << 2,
        kGreetNewcomer = 1 << 3,  // a member arrived: tell them what is open
    };

    struct ConnectOutcome {
        bool connected = false;
        // The addresses tried, "address / fallback", for the failure message; empty when nothing
        // was tried.
        QString tried;
    };

    // Who shares a screen now, as the room sees it.
    struct ShareScan {
        bool own = false;
        bool remote = false;
        std::optional<QString> remoteUser;  // "u-<id>", or the identity as it is
    };

    MeetingMedia(const MeetingRoomEnvironment& env, QObject* parent = nullptr);
    ~MeetingMedia() override;

    // The join reply's address (normalised), then its plain fallback; the first that connects
    // stays. Nothing is tried without an address, a token or a media engine. Without
    // |autoSubscribe| the room receives only what is asked for explicitly (a viewer who is to
    // watch the live stream).
    QCoro::Task<ConnectOutcome> connect(QString address, QString token, bool autoSubscribe);

    const std::shared_ptr<engine::media::MediaRoom>& room() const { return room_; }
    bool isConnected() const;
    bool isClosed() const { return closed_; }
    // Ends everything: the capture sources are taken out and let go (the default capture endpoint
    // put back after them), the room left, the reporter stopped, the subscriptions forgotten.
    // Safe to call any number of times.
    void close();

    // The own devices; nothing without a local participant. Failures reach the caller.
    QCoro::Task<void> setMicrophone(bool on);
    // Whether the microphone sends now.
    bool isMicrophoneOn() const;
    // Only the camera: a screen share and the capture sources go on.
    QCoro::Task<void> setCamera(bool on);
    // Shares the first whole screen; false when the computer reports none.
    QCoro::Task<bool> startScreenShare();
    QCoro::Task<void> stopScreenShare();
    ShareScan scanScreenShare() const;

    // Which remote video the room receives; the tiles retain and release through it.
    VideoSubscriptionManager& subscriptions() { return subscriptions_; }
    // A viewer on the live stream receives no remote video and no remote audio; turned off, the
    // audio is asked for again and the video follows the tiles.
    void setHlsViewActive(bool active);
    // Paused, the room receives no remote sound (a call is live); resumed, it is asked for again.
    void setSoundPaused(bool paused);
    // One pass of the subscription manager over the room.
    void applyDesiredState();
    // After a connect or a reconnect, and when a viewer falls back to the room's grid: every
    // remote audio, and the cameras the tiles show, that are not received yet.
    void forceSubscribeExisting();

    // This computer's capture sources. start throws when the video cannot be published; a second
    // start of a channel already published or being published does nothing.
    QCoro::Task<void> startMonitorTrack(CameraPlayItem source);
    QCoro::Task<void> stopMonitorTrack(qint64 channelId);
    bool isPublishingMonitor(qint64 channelId) const;

    // The capture-device reports of a joined room: one now, then the heartbeat. Nothing once
    // closed.
    void startDeviceReports();

signals:
    // A room event; |reactions| is a set of Reaction flags.
    void changed(int reactions);
    // The user ids of the members speaking now, and whether this member is one of them.
    void activeSpeakersChanged(QList<qint64> userIds, bool localSpeaking);
    // This computer's capture source |channelId| lost its device (unplugged); the meeting is to
    // stop listing it. Its track is taken out all the same.
    void monitorDeviceGone(qint64 channelId);

private:
    QCoro::Task<bool> tryConnect(QString url, QString token, bool autoSubscribe);
    void registerRoomEvents();
    // Follows the engine's device list: a capture source whose device is gone is taken out, and
    // the reporter registers only devices that are there.
    void listenDevices();
    QCoro::Task<void> checkDevices();
    // The join's report, once the devices there are known.
    QCoro::Task<void> firstDeviceReport();
    void onActiveSpeakers(const QList<std::shared_ptr<engine::media::Participant>>& speakers);
    // Every source at once, without waiting, the default capture endpoint put back after them.
    void stopAllMonitorTracks();
    // Stops receiving every remote sound now there.
    void dropRemoteAudio();

    const MeetingRoomEnvironment& env_;
    std::shared_ptr<engine::media::MediaRoom> room_;
    bool closed_ = false;
    bool soundPaused_ = false;
    VideoSubscriptionManager subscriptions_;
    std::unique_ptr<MeetingDeviceReporter> deviceReporter_;
    QMetaObject::Connection devicesListener_;
    // The device listings started, and the newest one the reporter was given.
    quint64 devicesListing_ = 0;
    quint64 devicesReported_ = 0;
    std::set<qint64> monitorsStarting_;
    std::map<qint64, std::shared_ptr<engine::media::LocalVideoTrack>> monitorVideoTracks_;
    std::map<qint64, std::shared_ptr<engine::media::LocalTrackPublication>> monitorVideoPubs_;
    std::map<qint64, std::shared_ptr<engine::media::LocalAudioTrack>> monitorAudioTracks_;
    std::map<qint64, std::shared_ptr<engine::media::LocalTrackPublication>> monitorAudioPubs_;
    // Shared with the stops still running after the room has gone.
    std::shared_ptr<MonitorInputGuard> monitorInput_;
};

}  // namespace app
