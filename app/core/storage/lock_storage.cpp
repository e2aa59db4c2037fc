#include "core/storage/lock_storage.h"

#include <QCryptographicHash>

#include "engine/storage/preference_store.h"

namespace app {

void LockStorage::init(std::shared_ptr<engine::PreferenceStore> prefs) {
    prefs_ = std::move(prefs);
}

QString LockStorage::salt() {
    if (prefs_) {
        const QString configured =
            prefs_->getString(QLatin1String(kPinSaltKey)).value_or(QString());
        if (!configured.isEmpty()) return configured;
    }
    return QLatin1String(kDefaultPinSalt);
}

QString LockStorage::_hash(const QString& pin) {
    // The PIN is hashed exactly as typed: surrounding spaces count.
    const QByteArray input = (salt() + u'.' + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

QString LockStorage::storedHash() {
    if (!prefs_) return {};
    return prefs_->getString(QLatin1String(kPinHashKey)).value_or(QString());
}

bool LockStorage::hasPin() {
    return !storedHash().isEmpty();
}

bool LockStorage::needLock() {
    return hasPin() && !sessionUnlocked_;
}

QCoro::Task<void> LockStorage::setPin(QString pin) {
    if (prefs_) co_await prefs_->setString(QLatin1String(kPinHashKey), _hash(pin));
    sessionUnlocked_ = true;
}

bool LockStorage::verifyPin(const QString& pin) {
    const QString stored = storedHash();
    if (stored.isEmpty()) return false;
    return _hash(pin) == stored;
}

QCoro::Task<void> LockStorage::clearPin() {
    if (prefs_) co_await prefs_->remove(QLatin1String(kPinHashKey));
}

}  // namespace app
