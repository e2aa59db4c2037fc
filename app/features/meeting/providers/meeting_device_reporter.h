#pragma once

#include <QStringList>

namespace app {

// What a meeting room does with this computer's capture-device reporter: one report at once and
// one every minute while it lives. Destroying it stops the reports.
class MeetingDeviceReporter {
public:
    virtual ~MeetingDeviceReporter();

    // Starts one report without waiting for it.
    virtual void report() = 0;
    virtual void startHeartbeat() = 0;
    // The video inputs this computer has now: a saved device that is not among them is not
    // registered any more.
    virtual void setPresentDevices(const QStringList& deviceIds) { (void)deviceIds; }
};

}  // namespace app
