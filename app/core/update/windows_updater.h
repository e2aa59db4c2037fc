#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "core/update/update_environment.h"

namespace app {

// The outcome of installing a downloaded update package.
struct WindowsUpdateResult {
    bool ok = false;                 // the installer script runs; the application must now end
    std::optional<QString> message;  // the translated failure text when !ok
};

// Installs a downloaded update package: stages and checks it, then hands over to a script that
// replaces the program folder after this process has ended. The file work runs on a worker thread.
class WindowsUpdater {
public:
    WindowsUpdater() = delete;
    static QCoro::Task<WindowsUpdateResult> run(QString zipPath);
    // The same with the system taken from |environment| (tests).
    static QCoro::Task<WindowsUpdateResult> run(QString zipPath, UpdateEnvironment environment);

private:
    struct StepError {
        QString text;
        int osCode = 0;
        bool diskFull = false;
    };
    struct Outcome;

    static Outcome _prepare(const QString& zipPath, const UpdateEnvironment& environment);
    static bool _isPermissionError(const StepError& error);
    static bool _dirWritable(const QString& path);
    static bool _ensureDirWritable(const QString& path);
    static void _tryCleanDir(const QString& folder);
};

}  // namespace app
