#pragma once

#include "engine/state/override.h"
#include "engine/state/provider.h"
#include "engine/state/ref.h"
#include "engine/state/subscription.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace engine {

// Owns the instances of every provider read through it (one container per engine). Instances are
// built on first read, rebuilt when invalidated, and disposed in reverse order of creation when the
// container ends. Everything runs on the thread that created the container.
//
// Timing: invalidation (a watched dependency changed, invalidate(), Ref::invalidateSelf()) marks an
// instance stale; stale instances are rebuilt on the next event-loop turn, or at once when read.
// Auto-dispose checks also run on the next turn, so a listener that goes away and comes back within
// one turn keeps the instance.
class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <class T>
    T& read(const Provider<T>& provider) {
        return elementOf(provider).value();
    }

    template <StateNotifierType N>
    const typename N::State& readState(const Provider<N>& provider) {
        return elementOf(provider).state();
    }

    // Calls |listener| with (previous, next) on every state change, across notifier rebuilds.
    template <StateNotifierType N>
    Subscription listen(const Provider<N>& provider,
                        std::type_identity_t<std::function<void(const typename N::State&, const typename N::State&)>>
                            listener) {
        return elementOf(provider).listen(std::move(listener));
    }

    // Calls |listener| with the new instance whenever the instance is replaced.
    template <class T>
        requires(!StateNotifierType<T>)
    Subscription listen(const Provider<T>& provider, std::type_identity_t<std::function<void(T&)>> listener) {
        return elementOf(provider).listen(std::move(listener));
    }

    // Whether |provider| currently has an instance in this container.
    bool exists(const ProviderBase& provider) const;
    // Marks the instance stale (no-op if there is none); it is rebuilt on the next turn.
    void invalidate(const ProviderBase& provider);
    // Ends the signed-in user's instances whole: every one not of the run's lifetime (nor watched
    // by one of the run's) is disposed, latest first. The next read builds it afresh; its listeners
    // stay and hear the fresh state then. Counts sessionNumber() on.
    void endSession();
    // Changes at every endSession(): a continuation that began in another session does nothing.
    quint64 sessionNumber() const;

private:
    friend class Ref;
    friend class detail::ProviderElement;
    struct Impl;

    template <class T>
    detail::ElementOf<T>& elementOf(const Provider<T>& provider) {
        return static_cast<detail::ElementOf<T>&>(elementFor(provider));
    }

    // Finds or builds the element, rebuilding it first if stale.
    detail::ProviderElement& elementFor(const ProviderBase& provider);
    detail::ProviderElement* find(const detail::ProviderId& id) const;

    // Hooks for elements.
    void scheduleRebuild(detail::ProviderElement* element);
    void scheduleDisposeCheck(detail::ProviderElement* element);
    quint64 nextSequence();
    void buildStarted();
    void buildFinished();

    void scheduleFlush();
    void flush();
    void dispose(detail::ProviderElement* element);
    void assertThread() const;

    std::unique_ptr<Impl> d_;
};

// Ref's members need the container.

template <class T>
T& Ref::read(const Provider<T>& provider) {
    return container().read(provider);
}

template <class T>
    requires(!StateNotifierType<T>)
T& Ref::watch(const Provider<T>& provider) {
    auto& dependency = container().elementOf(provider);
    element_.watch(dependency, detail::ProviderElement::OnReplace);
    return dependency.value();
}

template <StateNotifierType N>
const typename N::State& Ref::watch(const Provider<N>& provider) {
    auto& dependency = container().elementOf(provider);
    element_.watch(dependency, detail::ProviderElement::OnStateChange);
    return dependency.state();
}

template <StateNotifierType N>
N& Ref::watchNotifier(const Provider<N>& provider) {
    auto& dependency = container().elementOf(provider);
    element_.watch(dependency, detail::ProviderElement::OnReplace);
    return dependency.value();
}

template <StateNotifierType N>
void Ref::listen(const Provider<N>& provider,
                 std::type_identity_t<std::function<void(const typename N::State&, const typename N::State&)>>
                     listener) {
    element_.keepSubscription(container().listen(provider, std::move(listener)));
}

}  // namespace engine
