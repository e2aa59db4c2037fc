/*
 * Builds a plain object through the factory, shares its ownership and reports replacements. A
 * replacement reaches dependents first, through invalidation, and then the listeners, which get
 * the new instance by reference.
 */
#pragma once

#include "engine/state/listener_list.h"
#include "engine/state/provider_element.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace engine::detail {

// A provider of a plain object (a service, a client, a value).
template <class T>
class ValueElement final : public ProviderElement {
public:
    using Factory = std::function<std::shared_ptr<T>(Ref&)>;

    ValueElement(ProviderContainer& container, const ProviderBase& provider, Factory factory)
        : ProviderElement(container, provider), factory_(std::move(factory)) {}

    // Dereferences without a check, so call it only between createValue() and releaseValue().
    T& value() const { return *value_; }

    // Called with the new instance whenever the instance is replaced.
    Subscription listen(std::function<void(T&)> listener) {
        auto removeListener = addListener();
        return listeners_.add([listener = std::move(listener)](const std::shared_ptr<T>& v) { listener(*v); },
                              std::move(removeListener));
    }

private:
    void createValue(Ref& ref) override {
        value_ = factory_(ref);
        Q_ASSERT_X(value_, "Provider", "a provider factory returned null");
    }
    void releaseValue() override { value_.reset(); }
    void valueReplaced() override {
        // A plain object has no state of its own to watch, so a replacement counts as both kinds
        // of change and reaches dependents registered for either.
        invalidateDependents(OnReplace | OnStateChange);
        listeners_.notify(value_);
    }

    Factory factory_;
    std::shared_ptr<T> value_;
    ListenerList<std::shared_ptr<T>> listeners_;
};

}  // namespace engine::detail
