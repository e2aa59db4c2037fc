#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>

namespace app {

// One client per preference file, that is per user: the main window's first start holds a lock
// beside the preference file and listens on a local socket that only this user can reach; a later
// start hands over to it (the running client shows and raises its window) and ends, instead of
// running with a copy of the preferences whose last save would undo the other's. Secondary
// windows ("multi_window") are started by the running client and never come here.
class SingleInstance {
public:
    static constexpr auto kActivate = "activate";
    static constexpr auto kActivated = "shown";
    // How long a later start tries to reach the running client (which may itself be starting).
    static constexpr std::chrono::milliseconds kHandOverTimeout{8000};
    static constexpr std::chrono::milliseconds kRetryInterval{200};

    enum class Claim {
        first,       // this process is the client from now on
        handedOver,  // another client runs and showed its window
        noAnswer,    // another client holds the lock but did not answer in time
    };

    SingleInstance() = delete;

    // The lock file and the socket name that go with the preference file at |prefsPath|.
    static QString lockPath(const QString& prefsPath);
    static QString serverName(const QString& prefsPath);

    // Claims the client for |prefsPath|. On first, |activate| runs for every later start, on the
    // event loop.
    static QCoro::Task<Claim> claim(QString prefsPath, std::function<void()> activate);
};

}  // namespace app
