#pragma once

namespace app {

// What a meeting room does with this computer's capture-device reporter: one report at once and
// one every minute while it lives. Destroying it stops the reports.
class MeetingDeviceReporter {
public:
    virtual ~MeetingDeviceReporter();

    // Starts one report without waiting for it.
    virtual void report() = 0;
    virtual void startHeartbeat() = 0;
};

}  // namespace app
