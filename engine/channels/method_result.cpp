/*
 * Encodes the answer to one call and hands it to the reply callback at most once. The three kinds
 * of answer and the destructor all end in answer(), whose atomic flag picks the first.
 */
#include "engine/channels/method_result.h"

#include <utility>

namespace engine {

MethodResult::MethodResult(BinaryReply reply, const MethodCodec& codec)
    : reply_(std::move(reply)), codec_(&codec) {}

MethodResult::~MethodResult() {
    notImplemented();
}

void MethodResult::success(const EncodableValue& value) {
    // This check only saves the encoding; answer() decides between racing threads.
    if (!isAnswered()) answer(codec_->encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string& code, const std::optional<std::string>& message,
                         const EncodableValue& details) {
    if (!isAnswered()) answer(codec_->encodeErrorEnvelope(code, message, details));
}

void MethodResult::error(const MethodError& error) {
    this->error(error.code, error.message, error.details);
}

void MethodResult::notImplemented() {
    answer({});
}

void MethodResult::answer(ByteBuffer bytes) {
    if (answered_.exchange(true)) return;
    // Moved out so that whatever the callback captured is released once it has run.
    auto reply = std::move(reply_);
    if (reply) reply(std::move(bytes));
}

}  // namespace engine
