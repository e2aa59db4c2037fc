#pragma once

#include <QString>
#include <QThread>
#include <memory>

#include "tests/support/fake_dbus/fake_notification_server.h"
#include "tests/support/fake_dbus/fake_status_notifier_watcher.h"

namespace testing_support {

// The fake notification service and tray watcher on the session bus of the test's private D-Bus
// session (dbus-run-session). They answer from a thread of their own over a connection of their
// own, so that the code under test may also make blocking calls to them from the UI thread.
class FakeDesktopBus {
public:
    FakeDesktopBus();
    ~FakeDesktopBus();
    FakeDesktopBus(const FakeDesktopBus&) = delete;
    FakeDesktopBus& operator=(const FakeDesktopBus&) = delete;

    // Why the fakes cannot run here (no session bus, a name already taken), or empty once both
    // names are owned.
    QString start();

    FakeNotificationServer& notifications() { return *server_; }
    FakeStatusNotifierWatcher& watcher() { return *watcher_; }

    // The user clicks action |actionKey| of notification |id|.
    void invokeAction(uint id, const QString& actionKey);

private:
    QThread thread_;
    QString connectionName_;
    std::unique_ptr<FakeNotificationServer> server_;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher_;
    bool started_ = false;
};

}  // namespace testing_support
