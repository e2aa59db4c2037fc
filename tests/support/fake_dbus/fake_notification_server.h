#pragma once

#include <QDBusContext>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace testing_support {

// org.freedesktop.Notifications as a notification daemon offers it: Notify hands out ids (reusing
// replaces-id when it names a notification still shown), CloseNotification closes and signals.
// Every call is recorded; the accessors may be used from any thread.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";
    // Close reasons of the protocol.
    static constexpr uint kClosedByUser = 2;
    static constexpr uint kClosedByCall = 3;

    struct Notification {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        int expireTimeout = 0;
        QString sender;  // the caller's unique bus name
    };

    explicit FakeNotificationServer(QObject* parent = nullptr);

    // Every Notify call so far, oldest first.
    QList<Notification> received() const;
    // Ids of the notifications on screen now.
    QSet<uint> shownIds() const;
    QList<uint> closeRequests() const;
    // Replies with an error to the next Notify calls.
    void setRefuseNotify(bool refuse);
    // What GetCapabilities answers from now on (a daemon's own set, e.g. with "body-markup").
    void setCapabilities(const QStringList& capabilities);

public slots:
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);

    // Test side (call in this object's thread): the user clicks, then the daemon closes it.
    void invokeAction(uint id, const QString& actionKey);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

private:
    mutable QMutex mutex_;
    QList<Notification> received_;
    QSet<uint> shown_;
    QList<uint> closeRequests_;
    uint nextId_ = 1;
    bool refuse_ = false;
    QStringList capabilities_{QStringLiteral("actions"), QStringLiteral("body")};
};

}  // namespace testing_support
