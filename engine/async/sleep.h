#pragma once

#include <QCoroTimer>
#include <chrono>

namespace engine {

// Suspends the calling coroutine for |duration| without blocking the event loop.
inline QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
    return QCoro::sleepFor(duration);
}

}  // namespace engine
