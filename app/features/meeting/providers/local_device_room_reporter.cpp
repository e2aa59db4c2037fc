/*
 * Passes the room's report calls on to a LocalDeviceReporter that it owns, and disposes that
 * reporter when it is destroyed itself.
 */
#include "features/meeting/providers/local_device_room_reporter.h"

#include "features/meeting/services/local_device_reporter.h"

namespace app {

LocalDeviceRoomReporter::LocalDeviceRoomReporter(HttpClient& dio, const DeviceSettings& devices)
    : reporter_(std::make_unique<LocalDeviceReporter>(dio, devices)) {}

// Defined here, where LocalDeviceReporter is complete, as unique_ptr needs to delete it.
LocalDeviceRoomReporter::~LocalDeviceRoomReporter() {
    reporter_->dispose();
}

void LocalDeviceRoomReporter::report() {
    reporter_->report();  // never fails; nobody waits for it
}

void LocalDeviceRoomReporter::startHeartbeat() {
    reporter_->startHeartbeat();
}

void LocalDeviceRoomReporter::setPresentDevices(const QStringList& deviceIds) {
    reporter_->setPresentDevices(deviceIds);
}

}  // namespace app
