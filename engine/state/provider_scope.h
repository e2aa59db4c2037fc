#pragma once

class QWidget;

namespace engine {

class ProviderContainer;

// Finds the container of the engine a widget belongs to. A window (or any widget) carries its
// engine's container; widgets below it find it by walking up their parents.
class ProviderScope {
public:
    // Makes |widget| and everything below it use |container|.
    static void attach(QWidget* widget, ProviderContainer* container);
    // The container of the nearest ancestor (or |widget| itself) that carries one, else root().
    static ProviderContainer* containerOf(const QWidget* widget);

    // The process-wide fallback (the container of the engine of this process); null until set.
    static ProviderContainer* root();
    static void setRoot(ProviderContainer* container);

private:
    friend class ProviderContainer;
    static void registerContainer(ProviderContainer* container);
    static void unregisterContainer(ProviderContainer* container);
};

}  // namespace engine
