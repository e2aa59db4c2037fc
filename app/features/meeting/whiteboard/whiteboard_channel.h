#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "features/meeting/whiteboard/whiteboard_clear.h"
#include "features/meeting/whiteboard/whiteboard_point.h"
#include "features/meeting/whiteboard/whiteboard_state.h"

namespace engine::media {
class MediaRoom;
class RemoteParticipant;
}  // namespace engine::media

namespace app {

// The whiteboard's messages over the media room's data packets: reliable, to everyone, one topic
// per record. A received message's author is the packet's sender as the media server names it
// ("u-<userId>"), never what its body says: a body that names another user is a forgery and is
// dropped, as is anything unreadable and anything of this user's own.
class WhiteboardChannel : public QObject {
    Q_OBJECT
public:
    using Message = std::variant<WhiteboardState, WhiteboardPoint, WhiteboardClear>;
    static constexpr auto kIdentityPrefix = "u-";

    explicit WhiteboardChannel(qint64 ownUserId, QObject* parent = nullptr);
    ~WhiteboardChannel() override;

    // Listens to this room's packets from now on (none: to no room); the room is not kept alive.
    void attach(const std::shared_ptr<engine::media::MediaRoom>& room);

    // Sent under this user's id, without waiting; nothing without a connected room, and a failed
    // send is dropped.
    void send(WhiteboardState state);
    void send(WhiteboardPoint point);
    void send(WhiteboardClear clear);

    // The message a packet carries, with uid set to its sender; none when it must be dropped.
    static std::optional<Message> read(const QByteArray& payload, const QString& topic,
                                       const QString& senderIdentity, qint64 ownUserId);
    // The user id in a media-room identity "u-<decimal>".
    static std::optional<qint64> userIdOf(const QString& identity);

signals:
    void stateReceived(app::WhiteboardState state);
    void pointReceived(app::WhiteboardPoint point);
    void clearReceived(app::WhiteboardClear clear);

private:
    void onData(const QByteArray& payload, const QString& topic, const QString& senderIdentity);
    void publish(QByteArray payload, const char* topic);

    qint64 ownUserId_;
    std::weak_ptr<engine::media::MediaRoom> room_;
    QMetaObject::Connection connection_;
};

}  // namespace app
