/*
 * Shows, replaces and cancels desktop notifications over D-Bus and reports clicks on them. init()
 * must succeed first: it reads what the service supports, connects its signals and sets ready_,
 * without which show() and cancel() do nothing. Two hashes tie the calls together: idByTag_ finds
 * the notification to replace or close, and shownById_ finds the payload when a signal brings an
 * id. forget() keeps both in step.
 */
#include "engine/notify/dbus_toast_backend.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDebug>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

namespace engine {

namespace {

QDBusMessage methodCall(const char* method) {
    return QDBusMessage::createMethodCall(QLatin1String(DBusToastBackend::kService),
                                          QLatin1String(DBusToastBackend::kPath),
                                          QLatin1String(DBusToastBackend::kInterface),
                                          QLatin1String(method));
}

// The three characters the notification markup gives meaning to; the summary is never markup.
QString escapeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    // A single pass over the input, so the ampersand of an entity just written is not escaped
    // again.
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<')) out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>')) out += QLatin1String("&gt;");
        else out += c;
    }
    return out;
}

}  // namespace

DBusToastBackend::DBusToastBackend(QDBusConnection connection, QObject* parent)
    : ToastBackend(parent), connection_(std::move(connection)) {}

DBusToastBackend::~DBusToastBackend() = default;

QCoro::Task<bool> DBusToastBackend::init(QString appName) {
    // The object can be destroyed while a reply is awaited; after each co_await this pointer is
    // tested before any member is touched.
    const QPointer<DBusToastBackend> self(this);
    appName_ = appName;
    if (!connection_.isConnected()) co_return false;

    const QDBusMessage request = methodCall("GetCapabilities");
    const QDBusPendingCall pending = connection_.asyncCall(request);
    const QDBusMessage reply = co_await pending;
    if (!self) co_return false;
    // An error reply, or one without arguments, leaves ready_ false, so the backend stays idle.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning().noquote() << "[Notify] no notification service:" << reply.errorMessage();
        co_return false;
    }
    const QStringList capabilities = reply.arguments().first().toStringList();
    actionsSupported_ = capabilities.contains(QLatin1String("actions"));
    bodyMarkup_ = capabilities.contains(QLatin1String("body-markup"));

    // Only the service's own signals count: the sender is matched against the owner of its name.
    const QString service = QLatin1String(kService);
    const QString path = QLatin1String(kPath);
    const QString interface = QLatin1String(kInterface);
    // Connected before ready_ is set, so no notification is shown whose click or closing would go
    // unheard.
    connection_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
    connection_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
    ready_ = true;
    co_return true;
}

QCoro::Task<void> DBusToastBackend::show(Toast toast) {
    const QPointer<DBusToastBackend> self(this);
    if (!ready_) co_return;

    // 0 asks the service for a new notification; a known id asks it to replace that one.
    const uint replacesId = idByTag_.value(toast.tag, 0);
    QStringList actions;
    // The default action is what a click on the notification's body invokes; its label is unused.
    if (actionsSupported_ && !toast.payload.isEmpty()) actions << QLatin1String(kDefaultAction) << QString();
    const QVariantMap hints;
    QDBusMessage request = methodCall("Notify");
    const QString body = bodyMarkup_ ? escapeMarkup(toast.body) : toast.body;
    request << appName_ << replacesId << QString() << toast.title << body << actions << hints
            << kServerDefaultTimeout;
    const QDBusPendingCall pending = connection_.asyncCall(request);
    const QDBusMessage reply = co_await pending;
    if (!self) co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Thrown before the hashes change, so an earlier notification with this tag stays known
        // and can still be cancelled.
        throw std::runtime_error(("Notify failed: " + reply.errorMessage()).toStdString());
    }
    const uint id = reply.arguments().first().toUInt();
    // The service may answer with a new id, for instance when the old notification is already
    // gone; the old entry would then be stale.
    if (replacesId != 0 && replacesId != id) forget(replacesId);
    // Two shows of one tag in flight both got new ids: only the newest stays on screen.
    const uint previous = idByTag_.value(toast.tag, 0);
    // Say two shows of a new tag both send 0 and get 7 and 8. The first reply stores 7; the second
    // finds 7 here, forgets it, closes it and stores 8.
    if (previous != 0 && previous != id) {
        forget(previous);
        QDBusMessage close = methodCall("CloseNotification");
        close << previous;
        connection_.asyncCall(close);
    }
    idByTag_.insert(toast.tag, id);
    shownById_.insert(id, Shown{toast.tag, toast.payload});
}

QCoro::Task<void> DBusToastBackend::cancel(QString tag) {
    const QPointer<DBusToastBackend> self(this);
    if (!ready_) co_return;
    const auto found = idByTag_.constFind(tag);
    if (found == idByTag_.constEnd()) co_return;
    // Copied out first, because forget() erases the entry the iterator points to.
    const uint id = found.value();
    // Forgotten before the wait, so a show() made meanwhile does not try to replace a notification
    // that is being closed.
    forget(id);
    QDBusMessage request = methodCall("CloseNotification");
    request << id;
    const QDBusPendingCall pending = connection_.asyncCall(request);
    const QDBusMessage reply = co_await pending;
    if (self && reply.type() != QDBusMessage::ReplyMessage) {
        qWarning().noquote() << "[Notify] CloseNotification failed:" << reply.errorMessage();
    }
}

void DBusToastBackend::onActionInvoked(uint id, const QString& actionKey) {
    // Ids the service gave other applications are not ours to answer.
    const auto found = shownById_.constFind(id);
    if (found == shownById_.constEnd() || actionKey != QLatin1String(kDefaultAction)) return;
    // Copied because a slot connected to activated may cancel the notification and so erase this
    // entry.
    const QString payload = found->payload;
    if (!payload.isEmpty()) emit activated(payload);
}

void DBusToastBackend::onNotificationClosed(uint id, uint) {
    // Closings we asked for arrive here too; their ids are already gone, and forget() ignores
    // unknown ones.
    forget(id);
}

void DBusToastBackend::forget(uint id) {
    const auto found = shownById_.constFind(id);
    if (found == shownById_.constEnd()) return;
    // The tag may have moved on to a newer id: when 7 closes after 8 took over, the tag must keep
    // 8.
    if (idByTag_.value(found->tag, 0) == id) idByTag_.remove(found->tag);
    shownById_.erase(found);
}

}  // namespace engine
