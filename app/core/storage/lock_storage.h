#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace engine {
class PreferenceStore;
}

namespace app {

// The app-lock PIN of each account (server and user) and whether the lock was passed in this run.
//
// The PIN asked for is that of the stored session's account (kAccountKey), kept under
// "lock_pin_hash.<account>". Earlier releases kept one PIN for the computer under "lock_pin_hash"
// alone; that one stands while no account is known and becomes the first account's that meets it.
//
// The PIN is kept under "lock_pin_hash" as "pbkdf2-sha256$<iterations>$<hex key>", derived with a
// random salt made once per install ("lock_pin_kdf_salt"). Earlier releases stored the bare hex
// SHA-256 of "<salt>.<pin>" (salt from "lock_pin_salt", default below); such a hash still verifies
// and is rewritten the new way on its first match.
//
// Wrong PINs are counted in the store; from the fifth on, the next try waits (30 s, doubling), and
// the wait survives a restart.
class LockStorage {
public:
    static constexpr auto kPinHashKey = "lock_pin_hash";
    static constexpr auto kAccountKey = "lock_account";
    static constexpr auto kForgottenKey = "lock_pin_forgotten";
    static constexpr auto kPinSaltKey = "lock_pin_salt";
    static constexpr auto kDefaultPinSalt = "qomu.frab.v7";
    static constexpr auto kKdfSaltKey = "lock_pin_kdf_salt";
    static constexpr auto kFailCountKey = "lock_fail_count";
    static constexpr auto kWaitUntilKey = "lock_wait_until_ms";
    static constexpr auto kKdfPrefix = "pbkdf2-sha256";
    static constexpr int kKdfIterations = 120000;
    static constexpr int kKdfSaltBytes = 16;
    static constexpr int kFreeTries = 5;
    static constexpr qint64 kFirstWaitMs = 30'000;
    static constexpr qint64 kLongestWaitMs = 24LL * 3600 * 1000;

    using Clock = std::function<qint64()>;  // milliseconds since the epoch

    // Start-up hands the process's preference store over.
    static void init(std::shared_ptr<engine::PreferenceStore> prefs);
    // Tests pass a fake; null restores the system clock.
    static void setClock(Clock clock);

    // "<host>#<user id>".
    static QString accountOf(const QString& host, qint64 userId);
    // The stored session's account; empty when none is known.
    static QString account();
    // Makes |account| the one whose PIN is asked for (empty: none). A PIN of the earlier
    // per-computer layout becomes this account's.
    static QCoro::Task<void> useAccount(QString account);
    // useAccount after |account|'s password was given: a PIN forgotten for it goes.
    static QCoro::Task<void> signedInWithPassword(QString account);
    // "Forgot PIN": the account's PIN goes at its next sign-in with the account password.
    static QCoro::Task<void> forgetPin();

    static bool hasPin();
    // A PIN is stored and has not been entered in this run.
    static bool needLock();
    // Stores the PIN's derived key, then counts the lock as passed.
    static QCoro::Task<void> setPin(QString pin);
    // False without a stored PIN, whatever is typed. A match on a hash of the old form rewrites it.
    // Runs the derivation on the calling thread: screens use checkPin.
    static bool verifyPin(const QString& pin);
    // verifyPin with the derivation on a worker thread, so the window keeps answering meanwhile.
    static QCoro::Task<bool> checkPin(QString pin);
    // Leaves sessionUnlocked as it is.
    static QCoro::Task<void> clearPin();

    // One try at the PIN (the lock screen, and the PIN dialog of the settings): refused while a
    // wait runs, otherwise counted when wrong. Throws PreferenceWriteError when a wrong try could
    // not be saved (it is counted in memory and saved with the next write).
    enum class Attempt { Unlocked, Wrong, MustWait };
    static QCoro::Task<Attempt> attempt(QString pin);
    static int failCount();
    // Milliseconds left before the next try is allowed; 0 when it is allowed now.
    static qint64 waitRemainingMs();
    // The wait that follows the given number of wrong tries in a row.
    static qint64 waitAfterFailures(int failures);

    // PBKDF2-HMAC-SHA-256 (RFC 8018), key as long as one digest.
    static QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations);

    // False when the process starts; set by setPin and a successful unlock, cleared when the
    // session ends.
    static bool sessionUnlocked() { return sessionUnlocked_; }
    static void setSessionUnlocked(bool unlocked) { sessionUnlocked_ = unlocked; }

private:
    static QString _hash(const QString& pin);
    static QCoro::Task<QString> hashOnWorker(QString pin);
    static QString encodeKey(int iterations, const QByteArray& key);
    static QByteArray kdfSalt();
    static QString legacyHash(const QString& pin);
    static QString legacySalt();
    static QString storedHash();
    static QString pinKey();
    static QCoro::Task<QByteArray> installSalt();
    static QCoro::Task<void> rewrite(QString pin);
    static qint64 now();

    static inline std::shared_ptr<engine::PreferenceStore> prefs_;
    static inline Clock clock_;
    static inline bool sessionUnlocked_ = false;
};

}  // namespace app
