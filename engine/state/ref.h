#pragma once

#include "engine/state/state_notifier.h"

#include <functional>
#include <type_traits>

namespace engine {

class ProviderContainer;
template <class T>
class Provider;
namespace detail {
class ProviderElement;
}

// What a provider's factory gets to reach other providers. It stays valid for the life of the
// instance it built, so an instance may keep it (e.g. a notifier that reads other providers later).
//
// Dependencies:
//  - read(p): the current instance of p; no dependency.
//  - watch(p) on a plain provider: returns the instance and rebuilds this one when p's instance is
//    replaced (p invalidated or rebuilt).
//  - watch(p) on a notifier provider: returns p's current state and rebuilds this one whenever that
//    state changes (including a replacement notifier starting from a different state).
//  - watchNotifier(p): returns the notifier and rebuilds this one only when the notifier is replaced.
//  - listen(p, cb): calls cb(previous, next) on p's state changes without rebuilding; ends with this
//    instance.
// Watching or listening keeps an autoDispose provider alive; read() does not.
// A rebuild is never synchronous: the dependent is marked stale and rebuilt on the next event-loop
// turn, or earlier when something reads it. Rebuilding disposes the old instance first.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    template <class T>
    T& read(const Provider<T>& provider);

    template <class T>
        requires(!StateNotifierType<T>)
    T& watch(const Provider<T>& provider);

    template <StateNotifierType N>
    const typename N::State& watch(const Provider<N>& provider);

    template <StateNotifierType N>
    N& watchNotifier(const Provider<N>& provider);

    template <StateNotifierType N>
    void listen(const Provider<N>& provider,
                std::type_identity_t<std::function<void(const typename N::State&, const typename N::State&)>>
                    listener);

    // Runs when this instance is disposed (rebuilt, auto-disposed or the container ends), the latest
    // registered first.
    void onDispose(std::function<void()> fn);
    // Schedules this instance to be rebuilt on the next event-loop turn.
    void invalidateSelf();
    ProviderContainer& container() const;

private:
    friend class detail::ProviderElement;
    explicit Ref(detail::ProviderElement& element) : element_(element) {}

    detail::ProviderElement& element_;
};

}  // namespace engine
