/*
 * Turns the bytes of a LiveKit data packet into a ReceivedData that owns copies of its fields, so
 * the parsed packet can go out of scope.
 */
#include "engine/media/livekit/received_data.h"

#include "livekit.pb.h"

namespace engine::media {

std::optional<ReceivedData> parseReceivedData(const QByteArray& bytes, bool reliableChannel) {
    livekit::DataPacket packet;
    if (!packet.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size())) ||
        !packet.has_user())
        return std::nullopt;
    const auto& user = packet.user();
    ReceivedData data;
    // The size is passed along, so zero bytes inside the payload survive.
    data.payload = QByteArray(user.payload().data(), static_cast<qsizetype>(user.payload().size()));
    data.topic = QString::fromStdString(user.topic());
    data.senderIdentity = QString::fromStdString(packet.participant_identity());
    // The identity can stand on the packet or on its user part; the packet's wins when both are
    // set.
    if (data.senderIdentity.isEmpty())
        data.senderIdentity = QString::fromStdString(user.participant_identity());
    data.senderSid = QString::fromStdString(user.participant_sid());
    data.reliable = reliableChannel;
    return data;
}

}  // namespace engine::media
