/*
 * Turns calls into messages and replies into responses on the calling side, and does the reverse
 * on the serving side. The lambdas given to the messenger capture the codec pointer and not the
 * channel object, so they go on working after the channel is destroyed.
 */
#include "engine/channels/method_channel.h"

#include <utility>

namespace engine {

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name, const MethodCodec& codec)
    : messenger_(&messenger), name_(std::move(name)), codec_(&codec) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    const MethodCodec* codec = codec_;
    messenger_->setMessageHandler(
        name_, [handler = std::move(handler), codec](ByteBuffer message, BinaryReply reply) {
            // Made before decoding, so that a malformed call and the handler answer through the
            // same slot.
            auto result = std::make_unique<MethodResult>(std::move(reply), *codec);
            auto call = codec->decodeMethodCall(message);
            if (!call) {
                result->error(kDecodeErrorCode, "malformed method call: " + call.error);
                return;
            }
            handler(*call.value, std::move(result));
        });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 ResponseCallback onResponse) const {
    ByteBuffer message = codec_->encodeMethodCall(MethodCall{method, arguments});
    // Sending without a reply callback means that errors from the other side go unnoticed.
    if (!onResponse) {
        messenger_->send(name_, std::move(message));
        return;
    }
    const MethodCodec* codec = codec_;
    messenger_->send(name_, std::move(message),
                     [onResponse = std::move(onResponse), codec](ByteBuffer reply) {
                         onResponse(codec->decodeEnvelope(reply));
                     });
}

}  // namespace engine
