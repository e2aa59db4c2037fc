#pragma once

#include <QDBusContext>
#include <QMutex>
#include <QObject>
#include <QStringList>

namespace testing_support {

// org.kde.StatusNotifierWatcher as a desktop's tray host offers it: it reports a host as present
// and records the items that register. The accessors may be used from any thread.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
public:
    static constexpr auto kService = "org.kde.StatusNotifierWatcher";
    static constexpr auto kPath = "/StatusNotifierWatcher";

    // One registered item: the bus name that registered it and the service or path it gave.
    struct Item {
        QString sender;
        QString service;
    };

    explicit FakeStatusNotifierWatcher(QObject* parent = nullptr);

    QStringList RegisteredStatusNotifierItems() const;
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

    QList<Item> items() const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex mutex_;
    QList<Item> items_;
};

}  // namespace testing_support
