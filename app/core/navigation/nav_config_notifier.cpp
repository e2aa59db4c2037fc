/*
 * Fetches the navigation switches and publishes them as one state change. load() lets one fetch
 * run at a time through loading_, and a successful one marks the state as loaded, after which
 * load() does nothing. A failure only clears loading_, so a later call can fetch again.
 */
#include "core/navigation/nav_config_notifier.h"

#include <QJsonObject>

#include "engine/state/provider_container.h"
#include "features/im/services/im_api.h"

namespace app {

const engine::Provider<NavConfigNotifier> navConfigProvider{
    [](engine::Ref& ref) { return std::make_shared<NavConfigNotifier>(ref); },
    // The server's navigation switches, fetched once per run.
    {.name = QStringLiteral("navConfig"), .lifetime = engine::ProviderLifetime::run}};

NavConfigNotifier::NavConfigNotifier(engine::Ref& ref) : StateNotifier(NavConfig{}), ref_(ref) {}

QCoro::Task<void> NavConfigNotifier::load() {
    if (state().loaded || loading_) co_return;
    loading_ = true;
    std::weak_ptr<const bool> alive = alive_;
    try {
        ImApi& api = ref_.read(imApiProvider);
        const QJsonObject data = co_await api.getPublicConfigs();
        // The notifier is gone here, so not even loading_ may be touched.
        if (alive.expired()) co_return;
        setState(state().copyWith(boolOf(data.value(QLatin1String(kContactEnabledKey))),
                                  boolOf(data.value(QLatin1String(kImEnabledKey)))));
    } catch (...) {
        // A failed fetch leaves every section as it was; the next load tries again.
    }
    if (!alive.expired()) loading_ = false;
}

bool NavConfigNotifier::boolOf(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        return !(text == u"0" || text == u"false");
    }
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    // Reached for null, arrays and objects, and for a key absent from data, which Qt gives as
    // undefined.
    return true;
}

}  // namespace app
