#pragma once

#include "engine/state/provider_id.h"
#include "engine/state/ref.h"
#include "engine/state/subscription.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {
class ProviderBase;
class ProviderContainer;
}  // namespace engine

namespace engine::detail {

// The life of one provider inside one container: its current instance, who depends on it, and
// what it depends on. The typed subclasses hold the instance itself.
class ProviderElement {
public:
    // Why a dependent wants to be rebuilt.
    enum WatchReason : unsigned {
        OnReplace = 1u,      // the instance was replaced
        OnStateChange = 2u,  // the (notifier's) state changed
    };

    ProviderElement(ProviderContainer& container, const ProviderBase& provider);
    virtual ~ProviderElement();
    ProviderElement(const ProviderElement&) = delete;
    ProviderElement& operator=(const ProviderElement&) = delete;

    ProviderContainer& container() const { return container_; }
    const ProviderId& id() const { return id_; }
    const QString& name() const { return name_; }
    bool isAutoDispose() const { return autoDispose_; }
    bool outlivesSession() const { return outlivesSession_; }
    bool isBuilt() const { return built_; }
    bool isBuilding() const { return building_; }
    bool isDirty() const { return dirty_; }
    // Order in which instances finished building; later instances are disposed first.
    quint64 sequence() const { return sequence_; }
    bool hasListeners() const { return !dependents_.empty() || listeners_ > 0; }
    const std::vector<ProviderElement*>& dependencies() const { return dependencies_; }

    void build();
    // Disposes the current instance, builds a new one and tells dependents and listeners.
    void rebuild();
    // Runs the dispose callbacks, drops this instance's subscriptions and dependencies, then the value.
    void disposeInstance();
    // Schedules a rebuild on the next event-loop turn.
    void markDirty();

    // Makes this element depend on |dependency| for the given reasons (WatchReason bits).
    void watch(ProviderElement& dependency, unsigned reasons);
    void addDisposer(std::function<void()> fn);
    void keepSubscription(Subscription subscription);

protected:
    virtual void createValue(Ref& ref) = 0;
    virtual void releaseValue() = 0;
    // Called after a rebuild, once the new value exists.
    virtual void valueReplaced() = 0;

    void invalidateDependents(unsigned reasons);
    // Counts a listener that is not another provider (a subscription); the returned function undoes
    // it and is safe to call after this element is gone.
    std::function<void()> addListener();

private:
    void removeDependent(ProviderElement* dependent);
    void removeListener();
    void listenersMayBeGone();

    ProviderContainer& container_;
    ProviderId id_;
    QString name_;
    bool autoDispose_;
    bool outlivesSession_;
    Ref ref_{*this};
    bool built_ = false;
    bool building_ = false;
    bool dirty_ = false;
    quint64 sequence_ = 0;
    int listeners_ = 0;
    std::vector<std::pair<ProviderElement*, unsigned>> dependents_;
    std::vector<ProviderElement*> dependencies_;
    std::vector<std::function<void()>> disposers_;
    std::vector<Subscription> subscriptions_;
    // Lets listener removers outlive the element.
    std::shared_ptr<ProviderElement*> anchor_ = std::make_shared<ProviderElement*>(this);
};

}  // namespace engine::detail
