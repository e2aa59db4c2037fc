#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace engine {
class PreferenceStore;
}

namespace app {

// The app-lock PIN, kept as the lower-case hex SHA-256 of "<salt>.<pin>" under "lock_pin_hash",
// and whether the lock was passed in this run. The salt is a setting ("lock_pin_salt") whose
// default is the value earlier releases used, so hashes stored by them still verify.
class LockStorage {
public:
    static constexpr auto kPinHashKey = "lock_pin_hash";
    static constexpr auto kPinSaltKey = "lock_pin_salt";
    static constexpr auto kDefaultPinSalt = "qomu.frab.v7";

    // Start-up hands the process's preference store over.
    static void init(std::shared_ptr<engine::PreferenceStore> prefs);

    static bool hasPin();
    // A PIN is stored and has not been entered in this run.
    static bool needLock();
    // Stores the PIN's hash, then counts the lock as passed.
    static QCoro::Task<void> setPin(QString pin);
    // False without a stored PIN, whatever is typed.
    static bool verifyPin(const QString& pin);
    // Leaves sessionUnlocked as it is.
    static QCoro::Task<void> clearPin();

    // False when the process starts; set by setPin and a successful unlock, cleared when the
    // session ends.
    static bool sessionUnlocked() { return sessionUnlocked_; }
    static void setSessionUnlocked(bool unlocked) { sessionUnlocked_ = unlocked; }

private:
    static QString _hash(const QString& pin);
    static QString salt();
    static QString storedHash();

    static inline std::shared_ptr<engine::PreferenceStore> prefs_;
    static inline bool sessionUnlocked_ = false;
};

}  // namespace app
