#pragma once

#include "engine/state/provider_id.h"
#include "engine/state/provider_options.h"

#include <memory>

namespace engine {

class Override;
class ProviderContainer;

// The untyped part of a provider: its identity and options.
class ProviderBase {
public:
    virtual ~ProviderBase() = default;

    const QString& name() const { return options_.name; }
    bool isAutoDispose() const { return options_.autoDispose; }
    bool outlivesSession() const { return options_.lifetime == ProviderLifetime::run; }
    const detail::ProviderId& id() const { return id_; }

protected:
    // A provider of its own: identified by its address.
    explicit ProviderBase(ProviderOptions options) : id_{this, nullptr}, options_(std::move(options)) {}
    ProviderBase(detail::ProviderId id, ProviderOptions options) : id_(std::move(id)), options_(std::move(options)) {}
    ProviderBase(const ProviderBase&) = default;
    ProviderBase& operator=(const ProviderBase&) = default;

private:
    friend class ProviderContainer;
    // |override| is the override that applies to this provider in |container|, if any.
    virtual std::unique_ptr<detail::ProviderElement> createElement(ProviderContainer& container,
                                                                   const Override* override) const = 0;

    detail::ProviderId id_;
    ProviderOptions options_;
};

}  // namespace engine
