/*
 * Runs the room's side of the fake hub: it keeps the connection state and the wait of a held
 * connect, while the hub does the joining and leaving. A wait is ended by setting heldOutcome_ and
 * then emitting heldConnectResolved, as the timeout, disconnect() and onDispose() do; connect()
 * then reads the outcome.
 */
#include "engine/media/fake/fake_media_room.h"

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/media_error.h"

#include <QCoroSignal>
#include <QTimer>

namespace engine::media {

FakeMediaRoom::FakeMediaRoom(FakeMediaHub* hub, RoomOptions options) : MediaRoom(std::move(options)), hub_(hub) {}

FakeMediaRoom::~FakeMediaRoom() {
    // The room is already being destroyed, so notifySelf is false.
    if (hub_) hub_->leave(this, DisconnectReason::ClientInitiated, false);
}

QCoro::Task<void> FakeMediaRoom::connect(QString url, QString token, ConnectOptions options) {
    if (isDisposed()) throw MediaError(QStringLiteral("room disposed"));
    if (connectionState() != ConnectionState::Disconnected) throw MediaError(QStringLiteral("room already connected"));
    if (!hub_) throw MediaError(QStringLiteral("media hub gone"));
    autoSubscribe_ = options.autoSubscribe;
    setConnectionState(ConnectionState::Connecting);
    hub_->connectAttempts_++;
    hub_->lastConnectUrl_ = url;

    if (hub_->holdConnects_) {
        QPointer<FakeMediaRoom> self(this);
        held_ = true;
        heldOutcome_.clear();
        hub_->heldRooms_.append(this);
        if (options.timeout.count() > 0) {
            QTimer::singleShot(options.timeout, this, [this] {
                if (!held_) return;
                heldOutcome_ = QStringLiteral("connect timed out");
                emit heldConnectResolved();
            });
        }
        co_await qCoro(this, &FakeMediaRoom::heldConnectResolved);
        // The room may be gone after the wait, so self is tested before any member is touched.
        if (!self) co_return;
        held_ = false;
        // An empty outcome means go on, but the hub can have been destroyed meanwhile.
        if (!heldOutcome_.isEmpty() || !hub_) {
            setConnectionState(ConnectionState::Disconnected);
            throw MediaError(heldOutcome_.isEmpty() ? QStringLiteral("media hub gone") : heldOutcome_);
        }
    }
    try {
        hub_->join(this, url, token);
    } catch (const MediaError&) {
        // Without this the room would stay Connecting and refuse the next connect().
        setConnectionState(ConnectionState::Disconnected);
        throw;
    }
}

QCoro::Task<void> FakeMediaRoom::disconnect() {
    // A held connect has not joined yet, so there is nothing to leave; connect() itself resets the
    // state and throws.
    if (held_) {
        heldOutcome_ = QStringLiteral("connect cancelled");
        emit heldConnectResolved();
        co_return;
    }
    if (hub_ && connectionState() != ConnectionState::Disconnected)
        hub_->leave(this, DisconnectReason::ClientInitiated, true);
    co_return;
}

void FakeMediaRoom::onDispose() {
    if (held_) {
        heldOutcome_ = QStringLiteral("connect cancelled");
        emit heldConnectResolved();
        return;
    }
    if (hub_ && connectionState() != ConnectionState::Disconnected)
        hub_->leave(this, DisconnectReason::ClientInitiated, true);
}

}  // namespace engine::media
