/*
 * Carries whiteboard records between the board and the room's data messages. Outgoing records get
 * the own user id, become packets and are published without waiting for the result. Incoming
 * payloads pass through read(), which takes the author from the sender's identity, checks the JSON
 * and picks the record type by topic; onData() then emits the matching signal. Anything that
 * cannot be read is dropped without a message.
 */
#include "features/meeting/whiteboard/whiteboard_channel.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <exception>

#include "engine/media/media_room.h"

namespace app {

using engine::media::MediaRoom;
using engine::media::RemoteParticipant;

namespace {

// Every parameter is taken by value because the coroutine can outlive its caller: the copies live
// in its frame, and the shared pointer keeps the room alive until publishing ends.
QCoro::Task<void> publishDetached(std::shared_ptr<MediaRoom> room, QByteArray payload,
                                  QString topic) {
    try {
        co_await room->localParticipant()->publishData(std::move(payload), true, std::move(topic));
    } catch (const std::exception&) {
        // A board point that did not go out is not worth a message; the next one may.
    }
}

template <typename Record>
Record readRecord(const QJsonObject& json) {
    return Record::fromJson(json);
}

}  // namespace

WhiteboardChannel::WhiteboardChannel(qint64 ownUserId, QObject* parent)
    : QObject(parent), ownUserId_(ownUserId) {}

WhiteboardChannel::~WhiteboardChannel() = default;

void WhiteboardChannel::attach(const std::shared_ptr<MediaRoom>& room) {
    // The old room must be cut off first, or its messages would still reach this board.
    // Disconnecting a connection that was never made does nothing.
    disconnect(connection_);
    room_ = room;
    if (!room) return;
    connection_ =
        connect(room.get(), &MediaRoom::dataReceived, this,
                [this](QByteArray payload, QString topic, std::shared_ptr<RemoteParticipant>,
                       QString senderIdentity, bool) { onData(payload, topic, senderIdentity); });
}

void WhiteboardChannel::send(WhiteboardState state) {
    // |state| is a copy, so whatever uid the caller set is replaced without touching the caller's
    // record. The other overloads do the same.
    state.uid = ownUserId_;
    publish(state.toPacket(), WhiteboardState::kTopic);
}

void WhiteboardChannel::send(WhiteboardPoint point) {
    point.uid = ownUserId_;
    publish(point.toPacket(), WhiteboardPoint::kTopic);
}

void WhiteboardChannel::send(WhiteboardClear clear) {
    clear.uid = ownUserId_;
    publish(clear.toPacket(), WhiteboardClear::kTopic);
}

void WhiteboardChannel::publish(QByteArray payload, const char* topic) {
    const auto room = room_.lock();
    // A record sent while there is no usable connection is dropped, not queued for later.
    if (!room || room->isDisposed() || !room->isConnected() || !room->localParticipant()) return;
    publishDetached(room, std::move(payload), QString::fromLatin1(topic));
}

// Gives the number after the prefix, so the prefix followed by 42 gives 42. Any other form gives
// none, and read() then drops the message.
std::optional<qint64> WhiteboardChannel::userIdOf(const QString& identity) {
    if (!identity.startsWith(QLatin1String(kIdentityPrefix))) return std::nullopt;
    const QStringView digits = QStringView(identity).mid(qsizetype(qstrlen(kIdentityPrefix)));
    // Eighteen digits are at most 999999999999999999, which fits a qint64, so the conversion below
    // cannot overflow.
    if (digits.isEmpty() || digits.size() > 18) return std::nullopt;
    for (QChar c : digits) {
        // Only ASCII digits pass, which rules out signs, spaces and the digits of other scripts.
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    return digits.toLongLong();
}

std::optional<WhiteboardChannel::Message> WhiteboardChannel::read(const QByteArray& payload,
                                                                  const QString& topic,
                                                                  const QString& senderIdentity,
                                                                  qint64 ownUserId) {
    const auto author = userIdOf(senderIdentity);
    // The user's own points are already on the board when they are sent, so a message under the
    // own id is ignored, even from another device.
    if (!author || *author == ownUserId) return std::nullopt;

    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString makes the decoding happen here; hasError() would have
    // nothing to report before that. Being stateless, the decoder counts a sequence cut off at the
    // end as an error instead of waiting for more bytes.
    const QString text = strict.decode(payload);
    if (strict.hasError()) return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject json = document.object();

    // The body may leave its author out; it may not name someone else.
    const QJsonValue named = json.value(QLatin1String("uid"));
    // From sender 42, a uid of 42, null or no uid at all passes; 43 or the text "42" drops the
    // message.
    if (!named.isUndefined() && !named.isNull() &&
        (!named.isDouble() || named.toDouble() != double(*author))) {
        return std::nullopt;
    }

    try {
        // The uid is set from the identity for every record type, so receivers have an author even
        // when the body left it out.
        auto withAuthor = [&](auto record) -> std::optional<Message> {
            record.uid = *author;
            return Message(std::move(record));
        };
        // The topic alone selects the record type; an unknown topic falls through to the empty
        // result at the end.
        if (topic == QLatin1String(WhiteboardState::kTopic))
            return withAuthor(readRecord<WhiteboardState>(json));
        if (topic == QLatin1String(WhiteboardPoint::kTopic))
            return withAuthor(readRecord<WhiteboardPoint>(json));
        if (topic == QLatin1String(WhiteboardClear::kTopic))
            return withAuthor(readRecord<WhiteboardClear>(json));
    } catch (const std::exception&) {
        // A member of the wrong kind: the message cannot be read.
    }
    return std::nullopt;
}

void WhiteboardChannel::onData(const QByteArray& payload, const QString& topic,
                               const QString& senderIdentity) {
    const auto message = read(payload, topic, senderIdentity, ownUserId_);
    if (!message) return;
    // The variant holds exactly one record, so a readable message leads to one signal.
    if (const auto* state = std::get_if<WhiteboardState>(&*message))
        emit stateReceived(*state);
    else if (const auto* point = std::get_if<WhiteboardPoint>(&*message))
        emit pointReceived(*point);
    else if (const auto* clear = std::get_if<WhiteboardClear>(&*message))
        emit clearReceived(*clear);
}

}  // namespace app
