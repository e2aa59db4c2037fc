#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace app {

// The outcome of installing a downloaded update package.
struct WindowsUpdateResult {
    bool ok = false;                 // the installer script runs; the application must now end
    std::optional<QString> message;  // the translated failure text when !ok
};

// Installs a downloaded update package: stages and checks it, then hands over to a script that
// replaces the program folder after this process has ended.
class WindowsUpdater {
public:
    WindowsUpdater() = delete;
    static QCoro::Task<WindowsUpdateResult> run(QString zipPath);
};

}  // namespace app
