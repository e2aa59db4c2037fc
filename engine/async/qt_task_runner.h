#pragma once

#include "engine/channels/task_runner.h"

class QObject;

namespace engine {

// A TaskRunner that queues tasks on the event loop of |context|'s thread (the application
// object when null). Tasks posted after |context| is destroyed, or still queued then, are
// dropped. The runner may be called from any thread.
TaskRunner qtTaskRunner(QObject* context = nullptr);

}  // namespace engine
