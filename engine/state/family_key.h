/*
 * Wraps a family's key behind ProviderKey, so code that knows just the base class can compare,
 * print and index it. A key makes the index for its own type through makeIndex(), and that index
 * casts the keys it is handed back to FamilyKey<Key>. The casts are unchecked, so keys that share
 * an index or meet in equals() must have the same Key type.
 */
#pragma once

#include "engine/state/provider_id.h"

#include <QDebug>
#include <QString>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace engine::detail {

template <class Key>
concept OrderedKey = requires(const Key& a, const Key& b) {
    { a < b } -> std::convertible_to<bool>;
};

template <class Key>
concept HashedKey = requires(const Key& a, const Key& b) {
    { std::hash<Key>{}(a) } -> std::convertible_to<std::size_t>;
    { a == b } -> std::convertible_to<bool>;
};

template <class Key>
concept FamilyKeyType = std::copy_constructible<Key> && (OrderedKey<Key> || HashedKey<Key>);

template <FamilyKeyType Key>
class FamilyKey;

// Keys with operator< are kept in a std::map, the others in a hash table.
template <FamilyKeyType Key>
class FamilyKeyIndex final : public KeyIndex {
public:
    ProviderElement* find(const ProviderKey& key) const override {
        auto it = elements_.find(valueOf(key));
        return it == elements_.end() ? nullptr : it->second;
    }
    // Replaces the element if an equal key is already present. The index holds plain pointers and
    // deletes no element.
    void insert(const ProviderKey& key, ProviderElement* element) override {
        elements_[valueOf(key)] = element;
    }
    void erase(const ProviderKey& key) override { elements_.erase(valueOf(key)); }
    bool empty() const override { return elements_.empty(); }

private:
    static const Key& valueOf(const ProviderKey& key) { return static_cast<const FamilyKey<Key>&>(key).value(); }

    std::conditional_t<OrderedKey<Key>, std::map<Key, ProviderElement*>,
                       std::unordered_map<Key, ProviderElement*>>
        elements_;
};

template <FamilyKeyType Key>
class FamilyKey final : public ProviderKey {
public:
    explicit FamilyKey(Key value) : value_(std::move(value)) {}
    const Key& value() const { return value_; }

    bool equals(const ProviderKey& other) const override {
        const Key& rhs = static_cast<const FamilyKey&>(other).value_;
        if constexpr (OrderedKey<Key>) {
            // Equal means neither is less, the same test std::map makes, so equals() and the index
            // agree even if Key also has operator==. For 3 and 5, 3 < 5 holds, so they differ.
            return !(value_ < rhs) && !(rhs < value_);
        } else {
            return value_ == rhs;
        }
    }

    QString describe() const override {
        if constexpr (requires(QDebug d, const Key& k) { d << k; }) {
            QString text;
            QDebug(&text).noquote().nospace() << value_;
            return text;
        } else {
            // Keys that QDebug can't print all get this text, so a description can't serve to tell
            // keys apart.
            return QStringLiteral("...");
        }
    }

    std::unique_ptr<KeyIndex> makeIndex() const override { return std::make_unique<FamilyKeyIndex<Key>>(); }

private:
    Key value_;
};

}  // namespace engine::detail
