/*
 * Records tray items as they register over D-Bus and announces each one; a mutex guards the list
 * because tests read it from another thread.
 */
#include "tests/support/fake_dbus/fake_status_notifier_watcher.h"

#include <QDBusMessage>
#include <QMutexLocker>

namespace testing_support {

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QObject* parent) : QObject(parent) {}

QStringList FakeStatusNotifierWatcher::RegisteredStatusNotifierItems() const {
    const QMutexLocker lock(&mutex_);
    QStringList names;
    // Sender ":1.7" with path "/Item" is listed as ":1.7/Item".
    for (const Item& item : items_) names << item.sender + item.service;
    return names;
}

QList<FakeStatusNotifierWatcher::Item> FakeStatusNotifierWatcher::items() const {
    const QMutexLocker lock(&mutex_);
    return items_;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    // message() is valid only during a D-Bus call, so a direct call records an empty sender.
    const QString sender = calledFromDBus() ? message().service() : QString();
    {
        const QMutexLocker lock(&mutex_);
        items_.append(Item{sender, service});
    }
    // Emitted after unlocking, so that a slot may read the list.
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {
    emit StatusNotifierHostRegistered();
}

}  // namespace testing_support
