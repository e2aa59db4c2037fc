#include "features/call/services/call_media.h"

#include <QDebug>
#include <exception>
#include <utility>

#include "engine/media/local_participant.h"
#include "engine/media/media_error.h"
#include "engine/media/media_room.h"

namespace app {

namespace {

using engine::media::MediaRoom;

void log(const QString& line) {
    qDebug().noquote() << QStringLiteral("[Call] ") + line;
}

}  // namespace

CallMedia::CallMedia(Links links) : links_(std::move(links)) {}

CallMedia::~CallMedia() {
    // Whoever was told goes with the session that ends here.
    links_.setLive = nullptr;
    close();
}

void CallMedia::setLive(bool live) {
    if (live_ == live) return;
    live_ = live;
    if (links_.setLive) links_.setLive(live);
}

QCoro::Task<std::shared_ptr<MediaRoom>> CallMedia::join(QString url, QString token, bool video,
                                                        std::function<void(MediaRoom&)> attach) {
    // The generation is shared, so that it can be read after the media object went.
    const std::shared_ptr<quint64> generation = generation_;
    const quint64 mine = *generation;
    const auto current = [generation, mine] { return *generation == mine; };

    std::shared_ptr<MediaRoom> room = links_.createRoom();
    if (attach) attach(*room);
    // Held at once, so that a close() while connecting disposes it (which fails the connect):
    // nothing of the room, its peer connections least of all, runs on behind a closed call.
    connecting_ = room;
    const std::shared_ptr<CallClock> clock = links_.clock;
    try {
        // Past the limit the attempt is abandoned: disposing the room makes connect() fail.
        auto timedOut = std::make_shared<bool>(false);
        CallClock::Timer limit = links_.clock->start(kRoomConnectLimit, false, [room, timedOut] {
            *timedOut = true;
            room->dispose();
        });
        // Named first: GCC 12 mishandles temporaries inside a co_await expression.
        const QString address = links_.normalizeUrl(url);
        try {
            co_await room->connect(address, token);
        } catch (const std::exception&) {
            if (*timedOut)
                throw engine::media::MediaError(QStringLiteral("no connection within 30 s"));
            throw;
        }
        limit.reset();
    } catch (...) {
        room->dispose();
        if (!current()) co_return std::shared_ptr<MediaRoom>{};
        connecting_.reset();
        throw;
    }
    if (!current()) {
        // Closed just as the connect returned: the room is left at once, before anything is
        // turned on.
        leave(std::move(room), clock);
        co_return std::shared_ptr<MediaRoom>{};
    }
    connecting_.reset();
    room_ = room;
    setLive(true);
    try {
        co_await links_.applyMicInput();
    } catch (const std::exception&) {
        // The device settings' choice is a preference; the default microphone serves too.
    }
    // Each wait may see the call end; its media are then closed already.
    if (!current()) co_return std::shared_ptr<MediaRoom>{};
    const std::shared_ptr<engine::media::LocalParticipant> local = room->localParticipant();
    co_await local->setMicrophoneEnabled(true);
    if (!current()) co_return std::shared_ptr<MediaRoom>{};
    if (video) {
        co_await local->setCameraEnabled(true);
        if (!current()) co_return std::shared_ptr<MediaRoom>{};
    }
    co_return room;
}

QCoro::Task<bool> CallMedia::setMicrophone(bool on) {
    const std::shared_ptr<MediaRoom> room = room_;
    if (!room || !room->localParticipant()) co_return false;
    if (on) {
        try {
            co_await links_.applyMicInput();
        } catch (const std::exception&) {
        }
    }
    co_await room->localParticipant()->setMicrophoneEnabled(on);
    co_return true;
}

QCoro::Task<bool> CallMedia::setCamera(bool on) {
    const std::shared_ptr<MediaRoom> room = room_;
    if (!room || !room->localParticipant()) co_return false;
    co_await room->localParticipant()->setCameraEnabled(on);
    co_return true;
}

void CallMedia::close() {
    ++*generation_;
    setLive(false);
    if (std::shared_ptr<MediaRoom> room = std::exchange(connecting_, nullptr)) room->dispose();
    if (std::shared_ptr<MediaRoom> room = std::exchange(room_, nullptr))
        leave(std::move(room), links_.clock);
}

void CallMedia::leave(std::shared_ptr<MediaRoom> room, std::shared_ptr<CallClock> clock) {
    // Started and not waited for; a room that does not finish leaving is given up after a while.
    auto run = [](std::shared_ptr<MediaRoom> room,
                  std::shared_ptr<CallClock> clock) -> QCoro::Task<void> {
        auto done = std::make_shared<bool>(false);
        CallClock::Timer wait = clock->start(kDisconnectWait, false, [done] {
            if (!*done) log(QStringLiteral("disconnect 超时，放弃等待"));
        });
        try {
            co_await room->disconnect();
        } catch (const std::exception& e) {
            log(QStringLiteral("disconnect 异常: ") + QString::fromUtf8(e.what()));
        }
        *done = true;
    };
    run(std::move(room), std::move(clock));
}

}  // namespace app
