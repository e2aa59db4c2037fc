#pragma once

#include "engine/state/provider_container.h"

#include <QObject>

#include <type_traits>
#include <utility>

namespace engine {

namespace detail {
// Keeps |subscription| until |owner| is destroyed.
void bindToLifetime(QObject* owner, Subscription subscription);
}  // namespace detail

// For screens: calls |onChange| on each state change of |provider| until |owner| is destroyed, and
// returns the current state so the screen can build itself right away. |onChange| takes either
// (const S& next) or (const S& previous, const S& next). The subscription keeps an autoDispose
// provider alive. It ends on QObject::destroyed, which for a QWidget comes after the subclass's
// destructor: a screen's own teardown must not change the states it watches.
template <StateNotifierType N, class F>
const typename N::State& watch(ProviderContainer& container, const Provider<N>& provider, QObject* owner,
                               F&& onChange) {
    using S = typename N::State;
    Q_ASSERT(owner);
    Subscription subscription;
    if constexpr (std::is_invocable_v<F, const S&, const S&>) {
        subscription = container.listen(provider, std::forward<F>(onChange));
    } else {
        static_assert(std::is_invocable_v<F, const S&>, "onChange takes (next) or (previous, next)");
        subscription = container.listen(
            provider, [fn = std::forward<F>(onChange)](const S&, const S& next) mutable { fn(next); });
    }
    detail::bindToLifetime(owner, std::move(subscription));
    return container.readState(provider);
}

// Same for a plain provider: |onReplaced| gets the new instance when the instance is replaced.
template <class T, class F>
    requires(!StateNotifierType<T>)
T& watch(ProviderContainer& container, const Provider<T>& provider, QObject* owner, F&& onReplaced) {
    Q_ASSERT(owner);
    detail::bindToLifetime(owner, container.listen(provider, std::forward<F>(onReplaced)));
    return container.read(provider);
}

}  // namespace engine
