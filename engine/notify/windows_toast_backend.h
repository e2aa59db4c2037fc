#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>

#include "engine/notify/toast_backend.h"

namespace engine {

// Windows: the notification is a message of the application's tray icon, which Windows shows as a
// toast under the program's identity. Windows shows one such message at a time, so a new one
// replaces the last whatever its tag, and a click answers the last one shown.
class WindowsToastBackend : public ToastBackend {
    Q_OBJECT
public:
    // |trayIcon| yields the application's tray icon, or null while it has none.
    explicit WindowsToastBackend(std::function<QSystemTrayIcon*()> trayIcon, QObject* parent = nullptr);

    QCoro::Task<bool> init(QString appName) override;
    QCoro::Task<void> show(Toast toast) override;
    QCoro::Task<void> cancel(QString tag) override;

private:
    QSystemTrayIcon* icon();

    std::function<QSystemTrayIcon*()> trayIcon_;
    QPointer<QSystemTrayIcon> connected_;
    QString lastTag_;
    QString lastPayload_;
};

}  // namespace engine
