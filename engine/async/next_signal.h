#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

namespace detail {

template <typename Signal>
struct SignalArguments;
template <typename C, typename... A>
struct SignalArguments<void (C::*)(A...)> {
    using Tuple = std::tuple<std::remove_cvref_t<A>...>;
};

// No arguments give a plain flag, one gives the value, more give a tuple.
template <typename Tuple>
struct SignalValue {
    using Type = Tuple;
};
template <>
struct SignalValue<std::tuple<>> {
    using Type = std::monostate;
};
template <typename A>
struct SignalValue<std::tuple<A>> {
    using Type = A;
};

template <typename Value>
struct SignalWait {
    std::optional<Value> result;
    std::coroutine_handle<> waiting;
    bool done = false;
    // The connections' receiver: lives as long as the wait, not as long as the sender.
    std::unique_ptr<QObject, void (*)(QObject*)> context{new QObject,
                                                         [](QObject* o) { o->deleteLater(); }};
    QMetaObject::Connection fired;
    QMetaObject::Connection gone;
    // A child of the context, so that it too is deleted from the event loop, never from its own
    // time-out.
    QTimer* timer = new QTimer(context.get());

    void finish() {
        if (done) return;
        done = true;
        QObject::disconnect(fired);
        QObject::disconnect(gone);
        timer->stop();
        if (waiting) std::exchange(waiting, nullptr).resume();
    }
};

// Suspends until |wait| finishes; QCoro takes awaitables by value, so it holds the wait by pointer.
template <typename Value>
struct SignalWaitAwaiter {
    SignalWait<Value>* wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiting = handle; }
    void await_resume() const noexcept {}
};

}  // namespace detail

// The next emission of |signal| by |object|: its argument (or the arguments as a tuple, or
// std::monostate for none), or none when |timeout| passes first or |object| is destroyed
// meanwhile. qCoro(object, signal) never resumes when the object goes: its connection and its
// time-out both live on the object. A signal the object emits from its destructor still arrives.
template <typename T, typename Signal>
QCoro::Task<std::optional<
    typename detail::SignalValue<typename detail::SignalArguments<Signal>::Tuple>::Type>>
nextSignal(T* object, Signal signal,
           std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
    using Value =
        typename detail::SignalValue<typename detail::SignalArguments<Signal>::Tuple>::Type;
    if (!object) co_return std::nullopt;
    auto wait = std::make_shared<detail::SignalWait<Value>>();
    QObject* context = wait->context.get();
    // Queued, so that the waiter resumes from the event loop and not inside the emitter.
    // The handlers hold the wait weakly: a call already queued when the wait ended (the sender's
    // end right after its signal, say) arrives after the coroutine has freed it.
    const std::weak_ptr<detail::SignalWait<Value>> weak = wait;
    wait->fired = QObject::connect(
        object, signal, context,
        [weak](const auto&... args) {
            const auto live = weak.lock();
            if (!live || live->done) return;
            if constexpr (sizeof...(args) == 0)
                live->result.emplace();
            else if constexpr (sizeof...(args) == 1)
                live->result.emplace(args...);
            else
                live->result.emplace(std::make_tuple(args...));
            live->finish();
        },
        Qt::QueuedConnection);
    wait->gone = QObject::connect(
        object, &QObject::destroyed, context,
        [weak] {
            if (const auto live = weak.lock()) live->finish();
        },
        Qt::QueuedConnection);
    if (timeout.count() >= 0) {
        wait->timer->setSingleShot(true);
        QObject::connect(wait->timer, &QTimer::timeout, context, [weak] {
            if (const auto live = weak.lock()) live->finish();
        });
        wait->timer->start(timeout);
    }
    co_await detail::SignalWaitAwaiter<Value>{wait.get()};
    co_return std::move(wait->result);
}

}  // namespace engine
