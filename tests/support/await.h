#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <functional>

namespace testing_support {

// Runs |task| to completion on a nested event loop and returns its value.
template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Spins the event loop until |pred| holds or |timeout| passes; returns whether it held.
inline bool waitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

}  // namespace testing_support
