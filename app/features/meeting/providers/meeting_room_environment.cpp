#include "features/meeting/providers/meeting_room_environment.h"

#include "core/network/dio_client.h"
#include "core/settings/device_settings.h"
#include "engine/state/provider_container.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/meeting/providers/local_device_room_reporter.h"

namespace app {

const engine::Provider<MeetingRoomEnvironment> meetingRoomEnvironmentProvider{
    [](engine::Ref& ref) {
        auto env = std::make_shared<MeetingRoomEnvironment>();
        env->currentUserId = [&ref]() -> qint64 {
            const auto& user = ref.read(authProvider).state().user;
            return user ? user->id : 0;
        };
        env->applyMicInput = []() { return DeviceSettings::instance().applyMicInput(); };
        env->makeDeviceReporter = [&ref]() -> std::unique_ptr<MeetingDeviceReporter> {
            return std::make_unique<LocalDeviceRoomReporter>(ref.read(dioProvider),
                                                             DeviceSettings::instance());
        };
        return env;
    },
    {.name = QStringLiteral("meetingRoomEnvironment")}};

}  // namespace app
