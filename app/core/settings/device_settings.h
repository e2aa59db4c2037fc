#pragma once

#include <QCoroTask>
#include <memory>

namespace engine {
class PreferenceStore;
}

namespace app {

// The chosen camera, microphone and speaker and the shared capture devices, kept in the preference
// store. For now it only keeps the store: no choice is restored or applied yet.
class DeviceSettings {
public:
    static DeviceSettings& instance();

    DeviceSettings(const DeviceSettings&) = delete;
    DeviceSettings& operator=(const DeviceSettings&) = delete;

    // Start-up (main and secondary windows) hands the engine's store over.
    static QCoro::Task<void> init(std::shared_ptr<engine::PreferenceStore> prefs);

    const std::shared_ptr<engine::PreferenceStore>& prefs() const { return prefs_; }

private:
    DeviceSettings() = default;

    std::shared_ptr<engine::PreferenceStore> prefs_;
};

}  // namespace app
