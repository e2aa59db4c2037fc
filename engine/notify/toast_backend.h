#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace engine {

// One desktop notification. |tag| names it for the application: showing a second one with the
// same tag replaces the first, and cancel(tag) closes it. Tags are the application's own, so they
// never depend on the ids the platform hands out.
struct Toast {
    QString tag;
    QString title;
    QString body;
    // Handed back by activated() when the user taps the notification; empty: the tap does nothing.
    QString payload;
};

// The platform's desktop-notification facility. All calls run on the UI thread.
class ToastBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ToastBackend() override;

    // Connects to the facility under |appName|; false (and nothing shown later) when there is none.
    virtual QCoro::Task<bool> init(QString appName) = 0;
    // Throws std::runtime_error when the facility refuses the notification.
    virtual QCoro::Task<void> show(Toast toast) = 0;
    // Closes the notification shown under |tag|; nothing when there is none.
    virtual QCoro::Task<void> cancel(QString tag) = 0;

signals:
    // The user tapped a notification whose payload was not empty.
    void activated(const QString& payload);
};

}  // namespace engine
