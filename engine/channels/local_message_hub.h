#pragma once

#include <memory>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/task_runner.h"

namespace engine {

// The in-process messenger of one engine. A message sent on one side reaches the handler
// registered for that channel on the other side; handlers and replies always run later, as
// tasks posted through the runner. A message for a channel without a handler on the other side
// is answered with an empty reply (not implemented), and so is one whose handler drops its reply
// without calling it. A second call of a reply is ignored.
//
// Both sides may send and reply from any thread when the runner is thread-safe; handlers and
// reply callbacks run where the runner runs its tasks. When the hub is destroyed, pending reply
// callbacks are released uncalled and tasks already posted do nothing. Channels made on its
// sides must not be used after that.
class LocalMessageHub {
public:
    explicit LocalMessageHub(TaskRunner runner);
    ~LocalMessageHub();

    LocalMessageHub(const LocalMessageHub&) = delete;
    LocalMessageHub& operator=(const LocalMessageHub&) = delete;

    // The application's end.
    BinaryMessenger& appSide();
    // The host's end.
    BinaryMessenger& hostSide();

private:
    class Endpoint;
    struct State;

    std::shared_ptr<State> state_;
    std::unique_ptr<Endpoint> app_;
    std::unique_ptr<Endpoint> host_;
};

}  // namespace engine
