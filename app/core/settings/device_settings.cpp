#include "core/settings/device_settings.h"

#include "engine/storage/preference_store.h"

namespace app {

DeviceSettings& DeviceSettings::instance() {
    static DeviceSettings settings;
    return settings;
}

QCoro::Task<void> DeviceSettings::init(std::shared_ptr<engine::PreferenceStore> prefs) {
    instance().prefs_ = std::move(prefs);
    co_return;
}

}  // namespace app
