#pragma once

#include "engine/state/provider_id.h"

#include <any>

namespace engine {

template <class T>
class Provider;
template <class T, class Key>
class Family;

// Replaces how a provider (or every member of a family) is built in one container; made by
// Provider::overrideWith/overrideWithValue and Family::overrideWith.
class Override {
public:
    const detail::ProviderId& id() const { return id_; }
    bool coversFamily() const { return coversFamily_; }
    const std::any& factory() const { return factory_; }

private:
    template <class T>
    friend class Provider;
    template <class T, class Key>
    friend class Family;

    Override(detail::ProviderId id, bool coversFamily, std::any factory)
        : id_(std::move(id)), coversFamily_(coversFamily), factory_(std::move(factory)) {}

    detail::ProviderId id_;
    bool coversFamily_;
    std::any factory_;  // the typed factory of the provider or family
};

}  // namespace engine
