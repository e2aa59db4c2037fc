#include "engine/notify/windows_toast_backend.h"

namespace engine {

WindowsToastBackend::WindowsToastBackend(std::function<QSystemTrayIcon*()> trayIcon, QObject* parent)
    : ToastBackend(parent), trayIcon_(std::move(trayIcon)) {}

QCoro::Task<bool> WindowsToastBackend::init(QString) {
    co_return QSystemTrayIcon::supportsMessages();
}

QSystemTrayIcon* WindowsToastBackend::icon() {
    QSystemTrayIcon* tray = trayIcon_ ? trayIcon_() : nullptr;
    if (tray && tray != connected_) {
        connected_ = tray;
        connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!lastPayload_.isEmpty()) emit activated(lastPayload_);
        });
    }
    return tray;
}

QCoro::Task<void> WindowsToastBackend::show(Toast toast) {
    QSystemTrayIcon* tray = icon();
    // Without the icon there is nothing to show the message from.
    if (!tray || !tray->isVisible()) co_return;
    lastTag_ = toast.tag;
    lastPayload_ = toast.payload;
    tray->showMessage(toast.title, toast.body, QSystemTrayIcon::NoIcon);
}

QCoro::Task<void> WindowsToastBackend::cancel(QString tag) {
    // A shown message cannot be withdrawn; its click no longer answers.
    if (tag == lastTag_) lastPayload_.clear();
    co_return;
}

}  // namespace engine
