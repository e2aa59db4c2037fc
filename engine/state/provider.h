#pragma once

#include "engine/state/notifier_element.h"
#include "engine/state/override.h"
#include "engine/state/provider_base.h"
#include "engine/state/value_element.h"

#include <any>
#include <functional>
#include <memory>
#include <type_traits>

namespace engine {

namespace detail {
template <class T>
struct ElementFor {
    using type = ValueElement<T>;
};
template <StateNotifierType T>
struct ElementFor<T> {
    using type = NotifierElement<T>;
};
template <class T>
using ElementOf = typename ElementFor<T>::type;
}  // namespace detail

// A statically declared description of how to build a T; each container builds its own instance on
// first read. A T that derives from StateNotifier<S> makes this a notifier provider: containers
// then also offer its state (readState, listen) and Ref::watch follows the state.
//
//   inline const engine::Provider<WsClient> wsClientProvider{
//       [](engine::Ref& ref) { return std::make_shared<WsClient>(ref.read(configProvider)); },
//       {.name = "wsClient"}};
template <class T>
class Provider final : public ProviderBase {
public:
    using Factory = std::function<std::shared_ptr<T>(Ref&)>;

    explicit Provider(Factory factory, ProviderOptions options = {})
        : ProviderBase(std::move(options)), factory_(std::move(factory)) {}
    Provider(const Provider&) = default;
    Provider& operator=(const Provider&) = default;

    Override overrideWith(Factory factory) const { return Override(id(), false, std::any(std::move(factory))); }
    Override overrideWithValue(std::shared_ptr<T> value) const {
        return overrideWith([value = std::move(value)](Ref&) { return value; });
    }

private:
    template <class, class>
    friend class Family;
    // Binds a whole-family override's factory to this member's key.
    using FamilyBinder = std::function<Factory(const std::any& familyFactory)>;

    Provider(detail::ProviderId id, ProviderOptions options, Factory factory, FamilyBinder binder)
        : ProviderBase(std::move(id), std::move(options)), factory_(std::move(factory)), familyBinder_(std::move(binder)) {}

    std::unique_ptr<detail::ProviderElement> createElement(ProviderContainer& container,
                                                           const Override* override) const override {
        Factory factory = factory_;
        if (override) {
            factory = override->coversFamily() ? familyBinder_(override->factory())
                                               : std::any_cast<const Factory&>(override->factory());
        }
        return std::make_unique<detail::ElementOf<T>>(container, *this, std::move(factory));
    }

    Factory factory_;
    FamilyBinder familyBinder_;
};

}  // namespace engine
