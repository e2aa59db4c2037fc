/*
 * Checks how parseReceivedData turns serialized LiveKit packet bytes, plus the channel they came
 * in on, into payload, topic, sender and reliability. The packets are built with the real protobuf
 * classes and serialized, so the parser works on wire bytes and needs no room or server. Input it
 * cannot use must come back as an empty optional.
 */
#include "engine/media/livekit/received_data.h"

#include "livekit.pb.h"

#include <gtest/gtest.h>

using engine::media::parseReceivedData;

namespace {

// Payload, topic and sid are the same in every packet; only the kind and the two identities vary.
// An empty identity stands for a sender that gave none.
QByteArray userPacket(livekit::DataPacket::Kind kind, const std::string& identity,
                      const std::string& userIdentity) {
    livekit::DataPacket packet;
    packet.set_kind(kind);
    packet.set_participant_identity(identity);
    // Asking for the mutable user part selects it in the packet's oneof.
    auto* user = packet.mutable_user();
    user->set_payload("hello");
    user->set_topic("chat");
    user->set_participant_identity(userIdentity);
    user->set_participant_sid("PA_1");
    const std::string bytes = packet.SerializeAsString();
    // QByteArray copies the bytes here, which it must, as the string ends with this function.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Senders do not all write the kind right (the Node SDK writes lossy on the reliable channel):
// the channel decides.
TEST(ReceivedDataTest, ReliabilityIsTheChannelsWhateverTheKindSays) {
    // The first two cases set kind and channel against each other; the last two let them agree.
    const struct {
        livekit::DataPacket::Kind kind;
        bool reliableChannel;
    } cases[] = {
        {livekit::DataPacket::LOSSY, true},
        {livekit::DataPacket::RELIABLE, false},
        {livekit::DataPacket::RELIABLE, true},
        {livekit::DataPacket::LOSSY, false},
    };
    for (const auto& c : cases) {
        const auto data = parseReceivedData(userPacket(c.kind, "alice", ""), c.reliableChannel);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->reliable, c.reliableChannel)
            << "kind " << c.kind << " on the " << (c.reliableChannel ? "reliable" : "lossy")
            << " channel";
        EXPECT_EQ(data->payload, "hello");
        EXPECT_EQ(data->topic, "chat");
    }
}

TEST(ReceivedDataTest, SenderIsThePacketsIdentityThenTheUserPartsThenItsSid) {
    auto data = parseReceivedData(userPacket(livekit::DataPacket::RELIABLE, "alice", "bob"), true);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->senderIdentity, "alice");
    // Without an identity on the packet, the one inside the user part counts.
    data = parseReceivedData(userPacket(livekit::DataPacket::RELIABLE, "", "bob"), true);
    EXPECT_EQ(data->senderIdentity, "bob");
    data = parseReceivedData(userPacket(livekit::DataPacket::RELIABLE, "", ""), true);
    EXPECT_TRUE(data->senderIdentity.isEmpty());
    EXPECT_EQ(data->senderSid, "PA_1");
}

TEST(ReceivedDataTest, WhatIsNotUserDataIsDropped) {
    livekit::DataPacket speakers;
    // An empty speaker part makes a well-formed packet that carries no user data.
    speakers.mutable_speaker();
    const std::string bytes = speakers.SerializeAsString();
    EXPECT_FALSE(
        parseReceivedData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), true)
            .has_value());
    // Eleven bytes: three of 0xff, a space and seven letters. The low three bits of the first byte
    // give wire type 7, which protobuf does not have, so parsing itself fails.
    EXPECT_FALSE(parseReceivedData(QByteArray("\xff\xff\xff garbage", 11), true).has_value());
}
