#pragma once

#include <QString>

namespace engine {

struct ProviderOptions {
    // Shown in diagnostics (dependency cycles, flush loops).
    QString name{};
    // Dispose the instance once nothing watches or listens to it any more (checked on the next
    // event-loop turn); it is recreated by the next read.
    bool autoDispose = false;
};

}  // namespace engine
