#pragma once

#include <QObject>
#include <string>

#include "engine/channels/event_channel.h"
#include "engine/channels/event_subscription.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_response.h"

namespace engine {

// The listening side of an EventChannel as Qt signals, on the messenger's (the GUI) thread.
// A coroutine can wait for the next event with  co_await qCoro(stream,
// &EventStream::eventReceived). Destroying the stream cancels it; it must not outlive the
// messenger.
class EventStream : public QObject {
    Q_OBJECT
public:
    EventStream(BinaryMessenger& messenger, std::string channel, QObject* parent = nullptr);
    ~EventStream() override;

    // Starts listening (again: a running listen is replaced).
    void listen(const engine::EncodableValue& arguments = {});
    void cancel();
    bool isListening() const { return subscription_.isActive(); }

signals:
    void eventReceived(const engine::EncodableValue& event);
    // An error event, or a failed listen (which ends the stream without finished()).
    void errorReceived(const engine::MethodError& error);
    // The serving side ended the stream.
    void finished();

private:
    EventChannel channel_;
    EventSubscription subscription_;
};

}  // namespace engine
