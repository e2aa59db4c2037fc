#pragma once

#include <QDBusConnection>
#include <QHash>

#include "engine/notify/toast_backend.h"

namespace engine {

// Desktop notifications through the freedesktop notification service on the session bus
// ("org.freedesktop.Notifications"). A tag keeps the id the service gave its notification, so that
// the next one with that tag replaces it; the tap is the "default" action.
class DBusToastBackend : public ToastBackend {
    Q_OBJECT
public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";
    static constexpr auto kInterface = "org.freedesktop.Notifications";
    static constexpr auto kDefaultAction = "default";
    // -1: the service picks how long a notification stays.
    static constexpr int kServerDefaultTimeout = -1;

    explicit DBusToastBackend(QDBusConnection connection = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);
    ~DBusToastBackend() override;

    QCoro::Task<bool> init(QString appName) override;
    QCoro::Task<void> show(Toast toast) override;
    QCoro::Task<void> cancel(QString tag) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown {
        QString tag;
        QString payload;
    };
    void forget(uint id);

    QDBusConnection connection_;
    QString appName_;
    bool ready_ = false;
    bool actionsSupported_ = false;
    // The service reads bodies as markup: outside text must be escaped to show as typed.
    bool bodyMarkup_ = false;
    QHash<QString, uint> idByTag_;
    QHash<uint, Shown> shownById_;
};

}  // namespace engine
