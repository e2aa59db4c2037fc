/*
 * Makes a source's microphone the default capture endpoint and later puts the old default back,
 * also after a run that ended early. switchTo() records the old default once, adds the new id to
 * the set of ids it made default, saves both and only then changes the endpoint. restore() works
 * from the members and restoreLeftOver() from the preference store; both go through
 * restoreDefault() and then forget().
 */
#include "features/meeting/services/monitor_input_guard.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include "engine/storage/preference_store.h"

namespace app {

namespace {

// The store is a safety net: a write that fails must not stop the switch or the restore.
QCoro::Task<void> quietly(QCoro::Task<void> task) {
    // The task is awaited inside the try, so an exception from the write ends here as a log line
    // and the caller goes on.
    try {
        co_await std::move(task);
    } catch (...) {
        qDebug().noquote() << "[MeetingRoom] monitor input bookkeeping not saved";
    }
}

QString joinIds(const QSet<QString>& ids) {
    QJsonArray list;
    for (const QString& id : ids) list.append(id);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QSet<QString> splitIds(const QString& json) {
    QSet<QString> ids;
    // Text that is not a JSON array gives an empty set, which restoreDefault() takes as nothing to
    // undo.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    for (const auto& value : doc.array()) {
        if (value.isString() && !value.toString().isEmpty()) ids.insert(value.toString());
    }
    return ids;
}

}  // namespace

MonitorInputGuard::MonitorInputGuard(Endpoints endpoints,
                                     std::shared_ptr<engine::PreferenceStore> prefs)
    : endpoints_(std::move(endpoints)), prefs_(std::move(prefs)) {}

QCoro::Task<void> MonitorInputGuard::switchTo(QString deviceId) {
    // Only the first switch since the last restore reads the default, since a later read would
    // return a microphone set here. With A as default, switching to B and then C keeps A in saved_
    // and {B, C} in made_.
    if (!savedRead_) {
        savedRead_ = true;
        saved_ = endpoints_.getDefaultInput ? co_await endpoints_.getDefaultInput() : std::nullopt;
    }
    made_.insert(deviceId);
    co_await persist();
    if (endpoints_.setDefaultInput) co_await endpoints_.setDefaultInput(deviceId);
}

QCoro::Task<void> MonitorInputGuard::restore() {
    if (made_.isEmpty()) co_return;
    // The state is moved out before the first await, so a second restore() entering meanwhile
    // finds made_ empty and returns.
    const std::optional<QString> saved = std::exchange(saved_, std::nullopt);
    const QSet<QString> made = std::exchange(made_, {});
    savedRead_ = false;
    co_await restoreDefault(endpoints_, saved, made);
    co_await forget(prefs_);
}

QCoro::Task<void> MonitorInputGuard::restoreLeftOver(
    Endpoints endpoints, std::shared_ptr<engine::PreferenceStore> prefs) {
    // The list of made ids alone marks a switch that was not undone; the saved default may be
    // missing because it could not be read.
    if (!prefs || !prefs->contains(QLatin1String(kMadeInputsKey))) co_return;
    const std::optional<QString> saved = prefs->getString(QLatin1String(kSavedInputKey));
    const QSet<QString> made =
        splitIds(prefs->getString(QLatin1String(kMadeInputsKey)).value_or(QString()));
    co_await restoreDefault(endpoints, saved, made);
    co_await forget(prefs);
}

QCoro::Task<void> MonitorInputGuard::persist() {
    if (!prefs_) co_return;
    if (saved_) {
        co_await quietly(prefs_->setString(QLatin1String(kSavedInputKey), *saved_));
    } else {
        // Without a known default an older stored id has to go, or the next start could put back
        // one that does not belong to this switch.
        co_await quietly(prefs_->remove(QLatin1String(kSavedInputKey)));
    }
    co_await quietly(prefs_->setString(QLatin1String(kMadeInputsKey), joinIds(made_)));
}

QCoro::Task<void> MonitorInputGuard::restoreDefault(const Endpoints& endpoints,
                                                    std::optional<QString> saved,
                                                    QSet<QString> made) {
    if (!saved || saved->isEmpty() || made.isEmpty()) co_return;
    if (!endpoints.getDefaultInput || !endpoints.setDefaultInput) co_return;
    try {
        // With saved A and made {B, C}, a current default of C goes back to A, while D stays.
        // Exceptions end here, so the callers still reach forget().
        const std::optional<QString> current = co_await endpoints.getDefaultInput();
        // A default the user picked meanwhile is theirs.
        if (!current || !made.contains(*current)) co_return;
        co_await endpoints.setDefaultInput(*saved);
    } catch (...) {
    }
}

QCoro::Task<void> MonitorInputGuard::forget(std::shared_ptr<engine::PreferenceStore> prefs) {
    if (!prefs) co_return;
    co_await quietly(prefs->remove(QLatin1String(kSavedInputKey)));
    co_await quietly(prefs->remove(QLatin1String(kMadeInputsKey)));
}

}  // namespace app
