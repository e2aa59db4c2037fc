#pragma once

#include "engine/state/family_key.h"
#include "engine/state/provider.h"

#include <functional>
#include <memory>

namespace engine {

// Providers parameterised by a key: family(key) is the provider for that key, and equal keys (by
// operator<, or by std::hash and operator==) give the same provider, so the same instance within a
// container.
//
//   inline const engine::Family<ChatNotifier, qint64> chatProvider{
//       [](engine::Ref& ref, const qint64& id) { return std::make_shared<ChatNotifier>(id); },
//       {.name = "chat", .autoDispose = true}};
//   container.read(chatProvider(conversationId));
template <class T, class Key>
class Family {
    static_assert(detail::FamilyKeyType<Key>,
                  "a family key needs to be copyable and have operator<, or std::hash and operator==");

public:
    using Factory = std::function<std::shared_ptr<T>(Ref&, const Key&)>;

    explicit Family(Factory factory, ProviderOptions options = {})
        : factory_(std::move(factory)), options_(std::move(options)) {}
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    Provider<T> operator()(Key key) const {
        auto familyKey = std::make_shared<const detail::FamilyKey<Key>>(key);
        ProviderOptions options = options_;
        options.name = QStringLiteral("%1(%2)").arg(options_.name, familyKey->describe());
        auto bind = [key](const Factory& factory) {
            return typename Provider<T>::Factory([factory, key](Ref& ref) { return factory(ref, key); });
        };
        return Provider<T>(detail::ProviderId{this, std::move(familyKey)}, std::move(options), bind(factory_),
                           [bind](const std::any& familyFactory) {
                               return bind(std::any_cast<const Factory&>(familyFactory));
                           });
    }

    // Builds every member with |factory| instead; a member's own override still wins.
    Override overrideWith(Factory factory) const {
        return Override(detail::ProviderId{this, nullptr}, true, std::any(std::move(factory)));
    }

    const QString& name() const { return options_.name; }

private:
    Factory factory_;
    ProviderOptions options_;
};

}  // namespace engine
