#pragma once

#include <memory>

#include "features/meeting/providers/meeting_device_reporter.h"

namespace app {

class DeviceSettings;
class HttpClient;
class LocalDeviceReporter;

// The room's reporter over LocalDeviceReporter; destroying it disposes the reporter.
class LocalDeviceRoomReporter final : public MeetingDeviceReporter {
public:
    LocalDeviceRoomReporter(HttpClient& dio, const DeviceSettings& devices);
    ~LocalDeviceRoomReporter() override;

    void report() override;
    void startHeartbeat() override;
    void setPresentDevices(const QStringList& deviceIds) override;

private:
    std::unique_ptr<LocalDeviceReporter> reporter_;
};

}  // namespace app
