#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace engine::media {

// A user data packet as it arrived on a data channel.
struct ReceivedData {
    QByteArray payload;
    QString topic;
    // The sender as the server names it; the identity may be empty when only the sid is known.
    QString senderIdentity;
    QString senderSid;
    bool reliable = false;
};

// Reads a DataPacket; nothing for bytes that are not one or for packets other than user data.
// Reliability is the channel's: the packet's kind is only what the sender wrote, and some
// senders write it wrong.
std::optional<ReceivedData> parseReceivedData(const QByteArray& bytes, bool reliableChannel);

}  // namespace engine::media
