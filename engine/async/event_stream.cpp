/*
 * Turns the three callbacks of a channel subscription into Qt signals, keeping the current
 * subscription in a member so that it can be cancelled or replaced.
 */
#include "engine/async/event_stream.h"

#include <QPointer>
#include <utility>

namespace engine {

EventStream::EventStream(BinaryMessenger& messenger, std::string channel, QObject* parent)
    : QObject(parent), channel_(messenger, std::move(channel)) {}

EventStream::~EventStream() = default;

void EventStream::listen(const EncodableValue& arguments) {
    // The callbacks hold a guarded pointer, so one that arrives after the stream is destroyed
    // emits nothing.
    QPointer<EventStream> self(this);
    subscription_ = channel_.listen(
        arguments,
        [self](const EncodableValue& event) {
            if (self) emit self->eventReceived(event);
        },
        [self](const MethodError& error) {
            if (self) emit self->errorReceived(error);
        },
        [self]() {
            if (self) emit self->finished();
        });
}

void EventStream::cancel() {
    subscription_.cancel();
}

}  // namespace engine
