#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "features/call/services/call_clock.h"

namespace engine::media {
class MediaRoom;
}

namespace app {

// The live media of the one-to-one calls: the media room of the current call with this side's
// microphone and camera in it. close() ends it, the one place where a call's media stops: the room
// is left without waiting, and a room still being joined is disposed, which fails its connect,
// before any device is turned on.
class CallMedia {
public:
    // Past this a join is given up.
    static constexpr std::chrono::milliseconds kRoomConnectLimit{30000};
    // A leaving room that takes longer is only logged.
    static constexpr std::chrono::milliseconds kDisconnectWait{5000};

    struct Links {
        // A new media room with the device settings' options; throws when there is no media.
        std::function<std::shared_ptr<engine::media::MediaRoom>()> createRoom;
        // Makes the chosen microphone the system's default capture device.
        std::function<QCoro::Task<void>()> applyMicInput;
        std::function<QString(const QString& url)> normalizeUrl;
        std::shared_ptr<CallClock> clock;
        // Told true once the room is joined, before the microphone goes on, and false when it
        // closes: a meeting room pauses its microphone and sound meanwhile. May be empty.
        std::function<void(bool live)> setLive;
    };

    explicit CallMedia(Links links);
    ~CallMedia();
    CallMedia(const CallMedia&) = delete;
    CallMedia& operator=(const CallMedia&) = delete;

    // Joins the room at |url| (normalised) and turns the microphone on, the camera too for a
    // video call. |attach| is called with the new room before it connects. Null when close() came
    // meanwhile. Throws when the room cannot be joined within kRoomConnectLimit or a device cannot
    // be turned on; the room is then dropped.
    QCoro::Task<std::shared_ptr<engine::media::MediaRoom>> join(
        QString url, QString token, bool video,
        std::function<void(engine::media::MediaRoom&)> attach);

    const std::shared_ptr<engine::media::MediaRoom>& room() const { return room_; }
    // The own devices of the joined room; failures reach the caller. False without a room.
    QCoro::Task<bool> setMicrophone(bool on);
    QCoro::Task<bool> setCamera(bool on);

    void close();

private:
    static void leave(std::shared_ptr<engine::media::MediaRoom> room,
                      std::shared_ptr<CallClock> clock);

    void setLive(bool live);

    Links links_;
    bool live_ = false;
    std::shared_ptr<engine::media::MediaRoom> room_;
    // The room being joined, until its connect returns.
    std::shared_ptr<engine::media::MediaRoom> connecting_;
    // Raised by close(): a join that started before it sees it after every wait.
    std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

}  // namespace app
