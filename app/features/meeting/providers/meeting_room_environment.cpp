/*
 * Fills a MeetingRoomEnvironment with the objects of the running program: the device settings, the
 * Windows audio endpoints, the media engine and the signed-in user. Most members are callables, so
 * what they reach is looked up when a room calls them. The preference store is the exception,
 * taken once when the provider builds the environment.
 */
#include "features/meeting/providers/meeting_room_environment.h"

#include "core/network/dio_client.h"
#include "core/settings/device_settings.h"
#include "engine/state/provider_container.h"
#include "features/auth/providers/auth_notifier.h"
#include "core/settings/windows_audio_devices.h"
#include "engine/media/media_engine.h"
#include "features/meeting/providers/local_device_room_reporter.h"
#include "features/meeting/services/media_room_address.h"

namespace app {

MonitorInputGuard::Endpoints systemAudioEndpoints() {
    return MonitorInputGuard::Endpoints{
        .getDefaultInput = []() { return WindowsAudioDevices::instance().getDefaultDeviceId(); },
        .setDefaultInput =
            [](QString deviceId) {
                // The task of setDefaultDevice() is handed on as it is, so the guard that calls
                // this can wait for the switch and sees its result.
                return WindowsAudioDevices::instance().setDefaultDevice(
                    deviceId, QLatin1String(MonitorInputGuard::kCaptureKind));
            },
    };
}

const engine::Provider<MeetingRoomEnvironment> meetingRoomEnvironmentProvider{
    [](engine::Ref& ref) {
        auto env = std::make_shared<MeetingRoomEnvironment>();
        // The user is read at each call, so a sign-in or sign-out after the environment was built
        // is seen. The lambda holds ref by reference and must not outlive it.
        env->currentUserId = [&ref]() -> qint64 {
            const auto& user = ref.read(authProvider).state().user;
            return user ? user->id : 0;
        };
        env->applyMicInput = []() { return DeviceSettings::instance().applyMicInput(); };
        env->makeDeviceReporter = [&ref]() -> std::unique_ptr<MeetingDeviceReporter> {
            return std::make_unique<LocalDeviceRoomReporter>(ref.read(dioProvider),
                                                             DeviceSettings::instance());
        };
        env->mediaEngine = [] { return engine::media::MediaEngine::instance(); };
        env->baseRoomOptions = [] { return DeviceSettings::instance().roomOptions(); };
        env->normalizeMediaAddress = [](QString url) { return normalizeMediaRoomAddress(url); };
        env->audioEndpoints = systemAudioEndpoints();
        env->preferences = DeviceSettings::instance().prefs();
        return env;
    },
    {.name = QStringLiteral("meetingRoomEnvironment")}};

}  // namespace app
