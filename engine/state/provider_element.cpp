/*
 * Runs one element through its cycle of build, disposal and rebuild, and keeps the dependency
 * graph in step. watch() records an edge on both sides, in the dependency's dependents_ and in
 * this element's dependencies_, and disposeInstance() removes both, so a rebuild records its
 * dependencies afresh. Changes travel the other way: invalidateDependents() marks the interested
 * dependents dirty, and the container later rebuilds them or drops them if unused.
 */
#include "engine/state/provider_element.h"

#include "engine/state/provider_base.h"
#include "engine/state/provider_container.h"

#include <algorithm>
#include <ranges>

namespace engine::detail {

ProviderElement::ProviderElement(ProviderContainer& container, const ProviderBase& provider)
    : container_(container),
      id_(provider.id()),
      name_(provider.name()),
      autoDispose_(provider.isAutoDispose()),
      outlivesSession_(provider.outlivesSession()) {}

// Removers handed out by addListener() hold the anchor only weakly, and do nothing once it is gone
// or holds null.
ProviderElement::~ProviderElement() { *anchor_ = nullptr; }

void ProviderElement::build() {
    building_ = true;
    // Cleared first: an invalidation that happens while building must lead to another rebuild.
    dirty_ = false;
    container_.buildStarted();
    createValue(ref_);
    container_.buildFinished();
    building_ = false;
    built_ = true;
    // Taken after createValue(), so providers first built by the factory have lower numbers.
    sequence_ = container_.nextSequence();
}

void ProviderElement::rebuild() {
    Q_ASSERT(!building_);
    disposeInstance();
    build();
    valueReplaced();
}

// Leaves dependents_ and listeners_ alone, so those waiting on this element stay attached across a
// rebuild.
void ProviderElement::disposeInstance() {
    if (!built_) return;
    built_ = false;
    // Moved out so that a callback registering another disposer doesn't change the list being
    // walked.
    auto disposers = std::move(disposers_);
    disposers_.clear();
    for (auto& fn : std::ranges::reverse_view(disposers)) fn();
    // Listeners first, so nothing calls into the instance while it is being destroyed.
    auto subscriptions = std::move(subscriptions_);
    subscriptions_.clear();
    subscriptions.clear();
    releaseValue();
    auto dependencies = std::move(dependencies_);
    dependencies_.clear();
    for (ProviderElement* dependency : dependencies) dependency->removeDependent(this);
}

void ProviderElement::markDirty() {
    if (dirty_) return;
    dirty_ = true;
    container_.scheduleRebuild(this);
}

void ProviderElement::watch(ProviderElement& dependency, unsigned reasons) {
    Q_ASSERT_X(&dependency != this, "Ref::watch", "a provider cannot watch itself");
    auto it = std::ranges::find(dependency.dependents_, this, &std::pair<ProviderElement*, unsigned>::first);
    if (it != dependency.dependents_.end()) {
        // One entry per dependent: watching first for replacement (1) and then for state (2)
        // leaves 3.
        it->second |= reasons;
        return;
    }
    dependency.dependents_.emplace_back(this, reasons);
    dependencies_.push_back(&dependency);
}

void ProviderElement::addDisposer(std::function<void()> fn) { disposers_.push_back(std::move(fn)); }

void ProviderElement::keepSubscription(Subscription subscription) {
    subscriptions_.push_back(std::move(subscription));
}

void ProviderElement::invalidateDependents(unsigned reasons) {
    const auto dependents = dependents_;
    for (const auto& [dependent, wanted] : dependents) {
        if (wanted & reasons) dependent->markDirty();
    }
}

std::function<void()> ProviderElement::addListener() {
    ++listeners_;
    std::weak_ptr<ProviderElement*> anchor = anchor_;
    return [anchor] {
        auto element = anchor.lock();
        if (element && *element) (*element)->removeListener();
    };
}

void ProviderElement::removeDependent(ProviderElement* dependent) {
    std::erase_if(dependents_, [dependent](const auto& entry) { return entry.first == dependent; });
    listenersMayBeGone();
}

void ProviderElement::removeListener() {
    --listeners_;
    Q_ASSERT(listeners_ >= 0);
    listenersMayBeGone();
}

// hasListeners() counts dependents as well as subscriptions, so the check is requested only when
// the last of both kinds has left.
void ProviderElement::listenersMayBeGone() {
    if (autoDispose_ && !hasListeners()) container_.scheduleDisposeCheck(this);
}

}  // namespace engine::detail

namespace engine {

void Ref::onDispose(std::function<void()> fn) { element_.addDisposer(std::move(fn)); }

void Ref::invalidateSelf() { element_.markDirty(); }

ProviderContainer& Ref::container() const { return element_.container(); }

}  // namespace engine
