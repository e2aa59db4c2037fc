#pragma once

#include "engine/media/media_room.h"

#include <QPointer>

namespace engine::media {

class FakeMediaHub;
class FakeLocalParticipant;
class FakeRemoteTrackPublication;

// A room of the fake hub: everything it does happens in the hub, at once, in a fixed order.
class FakeMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    FakeMediaRoom(FakeMediaHub* hub, RoomOptions options);
    ~FakeMediaRoom() override;

    QCoro::Task<void> connect(QString url, QString token, ConnectOptions options) override;
    QCoro::Task<void> disconnect() override;

    FakeMediaHub* hub() const { return hub_; }
    bool autoSubscribe() const { return autoSubscribe_; }

signals:
    // A held connect was released, cancelled or timed out.
    void heldConnectResolved();

protected:
    void onDispose() override;

private:
    friend class FakeMediaHub;
    friend class FakeLocalParticipant;

    QPointer<FakeMediaHub> hub_;
    bool autoSubscribe_ = true;
    bool held_ = false;
    QString heldOutcome_;  // empty: go on; otherwise the error to fail with
};

}  // namespace engine::media
