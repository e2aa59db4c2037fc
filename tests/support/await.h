#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace testing_support {

// Runs |task| to completion on a nested event loop and returns its value. An exception thrown by
// the task is rethrown here (QCoro's waitFor alone would never leave its loop).
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    std::optional<T> value;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>& out,
                      std::exception_ptr& err) -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            err = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper(std::move(task), value, error));
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    auto wrapper = [](QCoro::Task<void> t, std::exception_ptr& err) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            err = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper(std::move(task), error));
    if (error) std::rethrow_exception(error);
}

// Spins the event loop until |pred| holds or |timeout| passes; returns whether it held.
inline bool waitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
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
