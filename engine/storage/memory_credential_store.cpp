/*
 * Serves secrets from a hash, with every operation first passing the availability check; nothing
 * is awaited, so tasks finish without suspending.
 */
#include "engine/storage/memory_credential_store.h"

namespace engine {

// True means the caller must give up; either way lastError_ is refreshed for this call.
bool MemoryCredentialStore::failIfUnavailable() {
    if (available_) {
        lastError_.clear();
        return false;
    }
    lastError_ = QStringLiteral("No credential store is available");
    return true;
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key) {
    if (failIfUnavailable()) co_return std::nullopt;
    const auto it = secrets_.constFind(key);
    // The check above cleared lastError_, which tells a missing key from a failure.
    if (it == secrets_.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemoryCredentialStore::write(QString key, QString secret) {
    if (failIfUnavailable()) co_return false;
    secrets_.insert(key, secret);
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::remove(QString key) {
    if (failIfUnavailable()) co_return false;
    secrets_.remove(key);
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::probe() { co_return !failIfUnavailable(); }

}  // namespace engine
