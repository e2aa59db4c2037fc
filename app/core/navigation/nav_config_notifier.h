#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <memory>

#include "core/navigation/nav_config.h"
#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"

namespace engine {
class Ref;
}

namespace app {

// Fetches the server's navigation switches once per run; the main shell starts it after its first
// frame. Nothing of it is stored.
class NavConfigNotifier : public engine::StateNotifier<NavConfig> {
public:
    static constexpr auto kImEnabledKey = "nav.im_enabled";
    static constexpr auto kContactEnabledKey = "nav.contact_enabled";

    explicit NavConfigNotifier(engine::Ref& ref);

    // Does nothing once loaded (or while a fetch runs). Every failure is ignored: the switches stay
    // as they were and the next call tries again.
    QCoro::Task<void> load();
    // A fetch is running (a load() now returns at once).
    bool isLoading() const { return loading_; }

    // A switch's value: "0", "false", 0 and false switch off; anything else (absent included)
    // leaves the section on. Texts are compared exactly.
    static bool boolOf(const QJsonValue& value);

private:
    engine::Ref& ref_;
    bool loading_ = false;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

extern const engine::Provider<NavConfigNotifier> navConfigProvider;

}  // namespace app
