/*
 * Puts two fake desktop services on the session bus from a worker thread. The constructor starts
 * the thread and moves both objects into it; start() then connects, exports the objects and claims
 * their names inside that thread, and the destructor takes these steps back. start() and
 * invokeAction() block until the worker has run their lambda, so calling either from the worker
 * itself would deadlock.
 */
#include "tests/support/fake_dbus/fake_desktop_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMetaObject>
#include <QUuid>

namespace testing_support {

// Qt keeps bus connections by name for the whole process, so a fresh UUID gives each instance its
// own connection.
FakeDesktopBus::FakeDesktopBus()
    : connectionName_(QStringLiteral("quenlo-fake-desktop-") + QUuid::createUuid().toString(QUuid::Id128)),
      server_(std::make_unique<FakeNotificationServer>()),
      watcher_(std::make_unique<FakeStatusNotifierWatcher>()) {
    thread_.setObjectName(QStringLiteral("fake-desktop-bus"));
    thread_.start();
    server_->moveToThread(&thread_);
    watcher_->moveToThread(&thread_);
}

FakeDesktopBus::~FakeDesktopBus() {
    // Skipped unless start() succeeded, since only then are both objects exported and both names
    // owned.
    if (started_) {
        QDBusConnection bus(connectionName_);
        bus.unregisterService(QLatin1String(FakeNotificationServer::kService));
        bus.unregisterService(QLatin1String(FakeStatusNotifierWatcher::kService));
        bus.unregisterObject(QLatin1String(FakeNotificationServer::kPath));
        bus.unregisterObject(QLatin1String(FakeStatusNotifierWatcher::kPath));
    }
    // The objects go in their own thread, at the latest when it finishes.
    server_.release()->deleteLater();
    watcher_.release()->deleteLater();
    thread_.quit();
    // The thread must have finished before the connection is dropped and before thread_ is
    // destroyed: destroying a running QThread aborts the process.
    thread_.wait();
    QDBusConnection::disconnectFromBus(connectionName_);
}

QString FakeDesktopBus::start() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return QStringLiteral("no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run under dbus-run-session");
    }
    QString problem;
    // The lambda writes to the local problem by reference, which works because the blocking call
    // keeps this frame alive until the lambda returns.
    QMetaObject::invokeMethod(
        server_.get(),
        [this, &problem] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
            if (!bus.isConnected()) {
                problem = QStringLiteral("cannot connect to the session bus: ") + bus.lastError().message();
                return;
            }
            const auto options = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                 QDBusConnection::ExportAllProperties;
            // The objects are exported before the names are claimed, so a client that sees a name
            // appear finds its object already answering.
            if (!bus.registerObject(QLatin1String(FakeNotificationServer::kPath), server_.get(), options) ||
                !bus.registerObject(QLatin1String(FakeStatusNotifierWatcher::kPath), watcher_.get(), options)) {
                problem = QStringLiteral("cannot export the fake objects");
                return;
            }
            for (const char* name : {FakeNotificationServer::kService, FakeStatusNotifierWatcher::kService}) {
                // Without queueing, a name owned by someone else is reported at once instead of
                // being granted at some later time.
                const auto reply = bus.interface()->registerService(
                    QLatin1String(name), QDBusConnectionInterface::DontQueueService,
                    QDBusConnectionInterface::DontAllowReplacement);
                if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
                    problem = QStringLiteral("the bus name %1 is taken").arg(QLatin1String(name));
                    return;
                }
            }
        },
        Qt::BlockingQueuedConnection);
    started_ = problem.isEmpty();
    return problem;
}

void FakeDesktopBus::invokeAction(uint id, const QString& actionKey) {
    FakeNotificationServer* server = server_.get();
    // When this returns, the server has already emitted the signals for the click, if the
    // notification was shown.
    QMetaObject::invokeMethod(server, [server, id, actionKey] { server->invokeAction(id, actionKey); },
                              Qt::BlockingQueuedConnection);
}

}  // namespace testing_support
