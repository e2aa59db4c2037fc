/*
 * Defines the interface's destructor outside the header, in one place.
 */
#include "features/meeting/providers/meeting_device_reporter.h"

namespace app {

MeetingDeviceReporter::~MeetingDeviceReporter() = default;

}  // namespace app
