/*
 * Runs the receiving end of an event stream. start makes the object the current listener of its
 * channel, installs a message handler and sends "listen"; incoming messages are then decoded and
 * passed to the callbacks. Cancelling, a failed listen and the end of the stream all go through
 * stop, which removes the handler only if no newer listener has taken over. A process-wide
 * registry, guarded by a mutex, decides which listener is current.
 */
#include "engine/channels/event_listener_state.h"

#include <map>
#include <mutex>
#include <utility>

#include "engine/channels/event_channel.h"
#include "engine/channels/method_channel.h"

namespace engine {

namespace {

// The current listener of each (messenger, channel) pair.
class ListenerRegistry {
public:
    using Key = std::pair<const BinaryMessenger*, std::string>;

    static ListenerRegistry& instance() {
        static ListenerRegistry registry;
        return registry;
    }

    // Replaces an earlier listener without telling it; that one finds out when its
    // releaseIfCurrent returns false.
    void setCurrent(Key key, const std::shared_ptr<EventListenerState>& listener) {
        std::lock_guard lock(mutex_);
        current_[std::move(key)] = listener;
    }

    // Forgets |listener| if it is the current one of |key|; returns whether it was.
    bool releaseIfCurrent(const Key& key, const EventListenerState* listener) {
        std::lock_guard lock(mutex_);
        auto it = current_.find(key);
        if (it == current_.end()) return false;
        // Another live listener keeps its entry. An expired entry is erased, but the result is
        // still false because the caller was not the one registered.
        const auto current = it->second.lock();
        if (current && current.get() != listener) return false;
        current_.erase(it);
        return current != nullptr;
    }

private:
    std::mutex mutex_;
    // Weak pointers, so that the registry does not keep a listener alive.
    std::map<Key, std::weak_ptr<EventListenerState>> current_;
};

}  // namespace

EventListenerState::EventListenerState(BinaryMessenger& messenger, std::string channel,
                                       const MethodCodec& codec, EventCallback onEvent,
                                       EventErrorCallback onError, EventDoneCallback onDone)
    : messenger_(&messenger),
      channel_(std::move(channel)),
      codec_(&codec),
      onEvent_(std::move(onEvent)),
      onError_(std::move(onError)),
      onDone_(std::move(onDone)) {}

EventListenerState::~EventListenerState() = default;

void EventListenerState::start(const EncodableValue& arguments) {
    active_ = true;
    // Registration and the handler come before "listen" is sent, so the first event already finds
    // its receiver.
    ListenerRegistry::instance().setCurrent({messenger_, channel_}, shared_from_this());
    auto self = shared_from_this();
    // The handler holds a strong reference, so the state lives as long as the handler stays
    // installed.
    messenger_->setMessageHandler(channel_, [self](ByteBuffer message, BinaryReply reply) {
        // Events need no answer, but a message handler must reply exactly once, so an empty reply
        // goes out before any callback runs.
        reply({});
        self->onMessage(message);
    });
    // A pending "listen" reply holds only a weak reference, so it does not prolong the listener's
    // life.
    std::weak_ptr<EventListenerState> weak = self;
    MethodChannel(*messenger_, channel_, *codec_)
        .invokeMethod(EventChannel::kListenMethod, arguments, [weak](MethodResponse response) {
            if (auto self = weak.lock()) self->onListenResponse(response);
        });
}

void EventListenerState::cancel() {
    // Makes repeated cancels harmless, including one after the stream has ended or failed.
    if (!active_) return;
    if (stop())
        MethodChannel(*messenger_, channel_, *codec_).invokeMethod(EventChannel::kCancelMethod);
}

bool EventListenerState::stop() {
    active_ = false;
    // If A listens and then B listens on the same channel, A gets false here and leaves B's
    // handler in place.
    if (!ListenerRegistry::instance().releaseIfCurrent({messenger_, channel_}, this)) return false;
    messenger_->setMessageHandler(channel_, {});
    return true;
}

void EventListenerState::onMessage(const ByteBuffer& message) {
    if (!active_) return;
    if (message.empty()) {
        // The serving side still holds the ended stream until it hears "cancel".
        cancel();
        if (onDone_) onDone_();
        return;
    }
    const MethodResponse event = codec_->decodeEnvelope(message);
    if (event.isSuccess()) {
        if (onEvent_) onEvent_(event.value());
    } else if (onError_) {
        onError_(event.error());
    }
}

void EventListenerState::onListenResponse(const MethodResponse& response) {
    // A late answer to a listener that has been cancelled is ignored, and success needs no action
    // because events arrive through the message handler.
    if (!active_ || response.isSuccess()) return;
    // Uses stop() and not cancel(): the listen failed, so there is no stream to send "cancel" for.
    stop();
    if (!onError_) return;
    if (response.isNotImplemented()) {
        onError_(MethodError{
            EventChannel::kNoStreamHandlerCode, "no stream handler on " + channel_, {}});
    } else {
        onError_(response.error());
    }
}

}  // namespace engine
