#pragma once

#include <QString>

#include <memory>

namespace engine::detail {

class ProviderElement;
class KeyIndex;

// The key of a family member, compared by value. Keys compared with each other always come from the
// same family, so they have the same dynamic type.
class ProviderKey {
public:
    virtual ~ProviderKey() = default;
    virtual bool equals(const ProviderKey& other) const = 0;
    virtual QString describe() const = 0;
    // An empty lookup table for keys of this type.
    virtual std::unique_ptr<KeyIndex> makeIndex() const = 0;
};

// Family members of one container, by key.
class KeyIndex {
public:
    virtual ~KeyIndex() = default;
    virtual ProviderElement* find(const ProviderKey& key) const = 0;
    virtual void insert(const ProviderKey& key, ProviderElement* element) = 0;
    virtual void erase(const ProviderKey& key) = 0;
    virtual bool empty() const = 0;
};

// What a provider is: the statically declared provider (or family) it comes from and, for a family
// member, its key. Copies of a provider share its identity.
struct ProviderId {
    const void* origin = nullptr;
    std::shared_ptr<const ProviderKey> key;  // null outside a family

    bool sameAs(const ProviderId& other) const {
        if (origin != other.origin || static_cast<bool>(key) != static_cast<bool>(other.key)) return false;
        return !key || key->equals(*other.key);
    }
};

}  // namespace engine::detail
