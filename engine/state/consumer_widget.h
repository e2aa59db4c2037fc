#pragma once

#include "engine/state/provider_container.h"
#include "engine/state/watch.h"

#include <QWidget>

#include <utility>

namespace engine {

// A screen base that reads and watches providers of its engine's container: the one given, else the
// one found through ProviderScope from its parents (resolved on use, so the screen may be parented
// after construction).
class ConsumerWidget : public QWidget {
public:
    explicit ConsumerWidget(QWidget* parent = nullptr, ProviderContainer* container = nullptr);

    ProviderContainer& container() const;

protected:
    template <class T>
    T& read(const Provider<T>& provider) const {
        return container().read(provider);
    }

    // engine::watch() bound to this widget's lifetime.
    template <class T, class F>
    decltype(auto) watch(const Provider<T>& provider, F&& onChange) {
        return engine::watch(container(), provider, this, std::forward<F>(onChange));
    }

private:
    ProviderContainer* container_;
};

}  // namespace engine
