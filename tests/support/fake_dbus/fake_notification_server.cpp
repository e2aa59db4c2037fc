/*
 * Plays a notification daemon whose whole state sits behind one mutex. Bus calls change that state
 * in the object's own thread, while a test reads copies of it from another. Notify puts an id into
 * the shown set, and CloseNotification or invokeAction takes it out and signals this after
 * releasing the lock.
 */
#include "tests/support/fake_dbus/fake_notification_server.h"

#include <QDBusMessage>
#include <QMutexLocker>

namespace testing_support {

FakeNotificationServer::FakeNotificationServer(QObject* parent) : QObject(parent) {}

QList<FakeNotificationServer::Notification> FakeNotificationServer::received() const {
    const QMutexLocker lock(&mutex_);
    return received_;
}

QSet<uint> FakeNotificationServer::shownIds() const {
    const QMutexLocker lock(&mutex_);
    return shown_;
}

QList<uint> FakeNotificationServer::closeRequests() const {
    const QMutexLocker lock(&mutex_);
    return closeRequests_;
}

void FakeNotificationServer::setRefuseNotify(bool refuse) {
    const QMutexLocker lock(&mutex_);
    refuse_ = refuse;
}

void FakeNotificationServer::setCapabilities(const QStringList& capabilities) {
    const QMutexLocker lock(&mutex_);
    capabilities_ = capabilities;
}

QStringList FakeNotificationServer::GetCapabilities() {
    const QMutexLocker lock(&mutex_);
    return capabilities_;
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("quenlo-tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap&,
                                    int expireTimeout) {
    const QMutexLocker lock(&mutex_);
    // A refused call uses up no id and leaves no record. The caller gets the error reply, not the
    // returned 0.
    if (refuse_) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        return 0;
    }
    // With ids 1 and 2 shown and nextId_ at 3, replacesId 2 yields 2 again, while replacesId 0 or
    // 9 yields 3 and moves nextId_ to 4.
    const uint id = replacesId != 0 && shown_.contains(replacesId) ? replacesId : nextId_++;
    shown_.insert(id);
    received_.append(Notification{id, appName, replacesId, summary, body, actions, expireTimeout, message().service()});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    bool wasShown = false;
    {
        // The lock ends with this block because the mutex is not recursive: a directly connected
        // slot that called an accessor during the emit would deadlock.
        const QMutexLocker lock(&mutex_);
        closeRequests_.append(id);
        wasShown = shown_.remove(id);
    }
    // A request for an id not on screen is still recorded but sends no signal.
    if (wasShown) emit NotificationClosed(id, kClosedByCall);
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey) {
    {
        const QMutexLocker lock(&mutex_);
        // Removing the id first makes a second click on the same notification do nothing.
        if (!shown_.remove(id)) return;
    }
    // The action goes out before the closing, so a client that forgets an id once it is closed can
    // still match the action.
    emit ActionInvoked(id, actionKey);
    emit NotificationClosed(id, kClosedByUser);
}

}  // namespace testing_support
