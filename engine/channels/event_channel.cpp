/*
 * Implements both ends of an event stream on one channel name. On the serving side,
 * setStreamHandler wraps the handler in a ServedStream that answers the "listen" and "cancel"
 * calls and opens a link for each listen, through which the handler's EventSink sends. On the
 * listening side, listen starts an EventListenerState and hands it to the returned subscription.
 */
#include "engine/channels/event_channel.h"

#include <memory>
#include <utility>

#include "engine/channels/event_listener_state.h"
#include "engine/channels/event_stream_link.h"
#include "engine/channels/method_channel.h"

namespace engine {

namespace {

// The serving side's state of one installed stream handler: at most one running stream.
class ServedStream {
public:
    ServedStream(StreamHandler handler, BinaryMessenger& messenger, std::string channel,
                 const MethodCodec& codec)
        : handler_(std::move(handler)),
          messenger_(&messenger),
          channel_(std::move(channel)),
          codec_(&codec) {}

    // The handler may keep its sink longer than this object lives; closing the shared link makes
    // that sink drop further events.
    ~ServedStream() {
        if (active_) active_->close();
    }

    ServedStream(const ServedStream&) = delete;
    ServedStream& operator=(const ServedStream&) = delete;

    void handle(const MethodCall& call, MethodResult& result) {
        if (call.method == EventChannel::kListenMethod) {
            listen(call.arguments, result);
        } else if (call.method == EventChannel::kCancelMethod) {
            cancel(call.arguments, result);
        } else {
            result.notImplemented();
        }
    }

private:
    void listen(const EncodableValue& arguments, MethodResult& result) {
        if (active_) {
            // active_ is emptied before onCancel runs, so the callback finds no running stream,
            // and the closed link drops anything it still sends. There is no cancel call here to
            // take arguments from, so onCancel gets null, and an error it returns is ignored.
            std::exchange(active_, nullptr)->close();
            if (handler_.onCancel) handler_.onCancel(EncodableValue());
        }
        // Each listen gets a new link, so a sink left over from an earlier listen cannot write
        // into this stream.
        auto link = std::make_shared<EventStreamLink>(*messenger_, channel_, *codec_);
        active_ = link;
        if (auto error = handler_.onListen(arguments, std::make_unique<EventSink>(link))) {
            // A failed onListen may have kept its sink, so the link is closed. active_ is reset
            // only if it still refers to this link.
            link->close();
            if (active_ == link) active_.reset();
            result.error(*error);
            return;
        }
        result.success();
    }

    void cancel(const EncodableValue& arguments, MethodResult& result) {
        // active_ also remains set after the sink has ended the stream itself, so the cancel the
        // listener then sends still reaches onCancel.
        if (!active_) {
            result.error(EventChannel::kNoActiveStreamCode,
                         "no active stream to cancel on " + channel_);
            return;
        }
        std::exchange(active_, nullptr)->close();
        // A handler without onCancel counts as success. If onCancel reports an error the stream is
        // closed all the same.
        if (auto error = handler_.onCancel ? handler_.onCancel(arguments) : std::nullopt) {
            result.error(*error);
            return;
        }
        result.success();
    }

    StreamHandler handler_;
    // Not owned, like codec_; both must outlive this object.
    BinaryMessenger* messenger_;
    std::string channel_;
    const MethodCodec* codec_;
    std::shared_ptr<EventStreamLink> active_;
};

}  // namespace

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name, const MethodCodec& codec)
    : messenger_(&messenger), name_(std::move(name)), codec_(&codec) {}

void EventChannel::setStreamHandler(StreamHandler handler) const {
    const MethodChannel channel(*messenger_, name_, *codec_);
    if (!handler.onListen) {
        channel.setMethodCallHandler({});
        return;
    }
    // Shared, so that copies of the lambda below serve the same stream state, which is destroyed
    // with the last of them.
    auto stream = std::make_shared<ServedStream>(std::move(handler), *messenger_, name_, *codec_);
    channel.setMethodCallHandler(
        [stream](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            stream->handle(call, *result);
        });
}

EventSubscription EventChannel::listen(const EncodableValue& arguments, EventCallback onEvent,
                                       EventErrorCallback onError, EventDoneCallback onDone) const {
    // Must be owned by a shared_ptr before start(), which calls shared_from_this().
    auto state = std::make_shared<EventListenerState>(
        *messenger_, name_, *codec_, std::move(onEvent), std::move(onError), std::move(onDone));
    state->start(arguments);
    return EventSubscription(std::move(state));
}

}  // namespace engine
