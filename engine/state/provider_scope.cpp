/*
 * Finds the container for a widget by walking up its parents to the nearest one marked with a live
 * container, falling back to the root. Containers enter and leave the live set in their
 * constructor and destructor.
 */
#include "engine/state/provider_scope.h"

#include <QVariant>
#include <QWidget>

#include <unordered_set>

namespace engine {

namespace {

constexpr char kContainerProperty[] = "_engine_provider_container";

ProviderContainer* rootContainer = nullptr;

// Containers alive now: a widget may outlive the container it was attached to.
std::unordered_set<const ProviderContainer*>& liveContainers() {
    static std::unordered_set<const ProviderContainer*> containers;
    return containers;
}

}  // namespace

void ProviderScope::attach(QWidget* widget, ProviderContainer* container) {
    Q_ASSERT(widget);
    // Stored as a plain pointer; the widget does not own the container.
    widget->setProperty(kContainerProperty, QVariant::fromValue(static_cast<void*>(container)));
}

ProviderContainer* ProviderScope::containerOf(const QWidget* widget) {
    for (const QObject* object = widget; object; object = object->parent()) {
        const QVariant value = object->property(kContainerProperty);
        if (!value.isValid()) continue;
        auto* container = static_cast<ProviderContainer*>(value.value<void*>());
        // Looks up the address only, so the pointer is not dereferenced here; if it is not in the
        // live set, the search goes on with the parent.
        if (container && liveContainers().contains(container)) return container;
    }
    return root();
}

ProviderContainer* ProviderScope::root() { return rootContainer; }

void ProviderScope::setRoot(ProviderContainer* container) { rootContainer = container; }

void ProviderScope::registerContainer(ProviderContainer* container) { liveContainers().insert(container); }

void ProviderScope::unregisterContainer(ProviderContainer* container) {
    liveContainers().erase(container);
    // Keeps root() from returning a container that is gone.
    if (rootContainer == container) rootContainer = nullptr;
}

}  // namespace engine
