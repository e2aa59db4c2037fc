/*
 * Keeps the app lock's PIN as a derived key in the preference store and decides whether an entry
 * unlocks the session. attempt is the guarded way in: it applies the wait after wrong tries, has
 * checkPin compare the PIN and then records the outcome. PINs are kept per account, with a shared
 * entry while no account is set. An older plain SHA-256 form is still accepted and is replaced
 * after its first match. init has to supply the store before a PIN can be saved or checked.
 */
#include "core/storage/lock_storage.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtConcurrent>
#include <QtEndian>
#include <algorithm>
#include <exception>

#include "engine/storage/preference_store.h"

namespace app {

namespace {

// Equal-time comparison, so the time taken says nothing about how much of a key matched.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // Lengths are not hidden, only the place of the first difference: the loop gathers every
    // difference and never stops early.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The derivation takes a good part of a second, so it runs on the pool and the window stays live.
QCoro::Task<QByteArray> deriveOnWorker(QByteArray password, QByteArray salt, int iterations) {
    // The bytes are held by value in the coroutine, so they outlive the caller's own while the
    // pool works.
    co_return co_await QtConcurrent::run(&LockStorage::pbkdf2Sha256, password, salt, iterations);
}

}  // namespace

void LockStorage::init(std::shared_ptr<engine::PreferenceStore> prefs) {
    prefs_ = std::move(prefs);
}

void LockStorage::setClock(Clock clock) {
    clock_ = std::move(clock);
}

qint64 LockStorage::now() {
    // The waits are measured against this time, in milliseconds since the epoch.
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

QByteArray LockStorage::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                     int iterations) {
    // PBKDF2 with HMAC-SHA-256, limited to its first block, so the key is always 32 bytes long.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray blockIndex(4, '\0');
    // Blocks are counted from 1, as four bytes with the highest first: 00 00 00 01.
    qToBigEndian<quint32>(1, blockIndex.data());
    mac.addData(salt);
    mac.addData(blockIndex);
    QByteArray u = mac.result();
    QByteArray key = u;
    // Starts at 1 because the first round is done above: a count of 1 skips the loop, and 3 runs
    // it twice.
    for (int i = 1; i < iterations; ++i) {
        // reset clears the data but keeps the password as the key.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype j = 0; j < key.size(); ++j) key[j] = static_cast<char>(key[j] ^ u[j]);
    }
    return key;
}

QString LockStorage::legacySalt() {
    if (prefs_) {
        const QString configured =
            prefs_->getString(QLatin1String(kPinSaltKey)).value_or(QString());
        if (!configured.isEmpty()) return configured;
    }
    return QLatin1String(kDefaultPinSalt);
}

QString LockStorage::legacyHash(const QString& pin) {
    // Must go on building exactly this text, or the old hashes no longer match.
    const QByteArray input = (legacySalt() + u'.' + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QByteArray> LockStorage::installSalt() {
    QByteArray salt = QByteArray::fromBase64(
        prefs_->getString(QLatin1String(kKdfSaltKey)).value_or(QString()).toLatin1());
    // A salt once stored is kept, because every key derived with it depends on it. Only a missing
    // or too short one is replaced.
    if (salt.size() >= kKdfSaltBytes) co_return salt;
    salt.resize(kKdfSaltBytes);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    // Saved before it is handed out, so a failed write throws here and no hash is made with a salt
    // that was not saved.
    co_await prefs_->setString(QLatin1String(kKdfSaltKey), QString::fromLatin1(salt.toBase64()));
    co_return salt;
}

QString LockStorage::_hash(const QString& pin) {
    // The PIN is used exactly as typed: surrounding spaces count.
    const QByteArray salt = QByteArray::fromBase64(
        prefs_->getString(QLatin1String(kKdfSaltKey)).value_or(QString()).toLatin1());
    const QByteArray key = pbkdf2Sha256(pin.toUtf8(), salt, kKdfIterations);
    return QStringLiteral("%1$%2$%3")
        .arg(QLatin1String(kKdfPrefix))
        .arg(kKdfIterations)
        .arg(QString::fromLatin1(key.toHex()));
}

QByteArray LockStorage::kdfSalt() {
    return QByteArray::fromBase64(
        prefs_->getString(QLatin1String(kKdfSaltKey)).value_or(QString()).toLatin1());
}

QString LockStorage::encodeKey(int iterations, const QByteArray& key) {
    return QStringLiteral("%1$%2$%3")
        .arg(QLatin1String(kKdfPrefix))
        .arg(iterations)
        .arg(QString::fromLatin1(key.toHex()));
}

QCoro::Task<QString> LockStorage::hashOnWorker(QString pin) {
    const QByteArray salt = co_await installSalt();
    const QByteArray key = co_await deriveOnWorker(pin.toUtf8(), salt, kKdfIterations);
    co_return encodeKey(kKdfIterations, key);
}

QString LockStorage::accountOf(const QString& host, qint64 userId) {
    // Host "h" and user 7 give "h#7", so the same user id on two servers gets two PINs.
    return host + u'#' + QString::number(userId);
}

QString LockStorage::account() {
    if (!prefs_) return {};
    return prefs_->getString(QLatin1String(kAccountKey)).value_or(QString());
}

QString LockStorage::pinKey() {
    // Each account has its own entry, and without an account the shared one is used. The account
    // can change while a coroutine waits, so callers that wait take the key beforehand.
    const QString of = account();
    return of.isEmpty() ? QLatin1String(kPinHashKey) : QLatin1String(kPinHashKey) + u'.' + of;
}

QCoro::Task<void> LockStorage::useAccount(QString account) {
    if (!prefs_) co_return;
    // A copy of the pointer keeps the store alive, and the same one in use, across the waits
    // below.
    const std::shared_ptr<engine::PreferenceStore> prefs = prefs_;
    if (account.isEmpty()) {
        // Only the choice of account goes. Its PIN stays under its own key for the next sign-in.
        co_await prefs->remove(QLatin1String(kAccountKey));
        co_return;
    }
    if (prefs->getString(QLatin1String(kAccountKey)) != account)
        co_await prefs->setString(QLatin1String(kAccountKey), account);
    const QString shared = prefs->getString(QLatin1String(kPinHashKey)).value_or(QString());
    if (shared.isEmpty()) co_return;
    const QString own = QLatin1String(kPinHashKey) + u'.' + account;
    // A shared PIN passes to the first account that is used, unless that account already has its
    // own. The copy is written before the shared entry goes, so a write that throws leaves the
    // shared one in place.
    if (prefs->getString(own).value_or(QString()).isEmpty()) co_await prefs->setString(own, shared);
    co_await prefs->remove(QLatin1String(kPinHashKey));
}

QCoro::Task<void> LockStorage::signedInWithPassword(QString account) {
    co_await useAccount(account);
    if (!prefs_ || account.isEmpty()) co_return;
    const std::shared_ptr<engine::PreferenceStore> prefs = prefs_;
    // The mark names one account, so a sign-in with another leaves both the mark and the PIN
    // alone.
    if (prefs->getString(QLatin1String(kForgottenKey)) != account) co_return;
    // The PIN goes before the mark: if this throws, the mark stays and the next password sign-in
    // tries again.
    co_await prefs->remove(QLatin1String(kPinHashKey) + u'.' + account);
    co_await prefs->remove(QLatin1String(kForgottenKey));
}

QCoro::Task<void> LockStorage::forgetPin() {
    const QString of = account();
    // Only leaves a mark. The PIN goes on locking until signedInWithPassword has seen the same
    // account.
    if (prefs_ && !of.isEmpty()) co_await prefs_->setString(QLatin1String(kForgottenKey), of);
}

QString LockStorage::storedHash() {
    if (!prefs_) return {};
    return prefs_->getString(pinKey()).value_or(QString());
}

bool LockStorage::hasPin() {
    return !storedHash().isEmpty();
}

bool LockStorage::needLock() {
    // Unlocking holds for this run through sessionUnlocked_, and without a PIN there is nothing to
    // lock.
    return hasPin() && !sessionUnlocked_;
}

QCoro::Task<void> LockStorage::setPin(QString pin) {
    if (prefs_) {
        const QString key = pinKey();  // the account's when it was asked, whatever the wait
        const QString hash = co_await hashOnWorker(pin);
        co_await prefs_->setString(key, hash);
    }
    // Whoever has just chosen the PIN need not enter it again. When the write throws, this line is
    // not reached.
    sessionUnlocked_ = true;
}

QCoro::Task<void> LockStorage::rewrite(QString pin) {
    try {
        const QString key = pinKey();
        // Must come before _hash, which reads the salt from the store.
        co_await installSalt();
        co_await prefs_->setString(key, _hash(pin));
    } catch (...) {
        // The store keeps the new value in memory and saves it with its next write.
    }
}

// Derives the key on the calling thread and blocks it meanwhile; checkPin does the same check on
// the pool.
bool LockStorage::verifyPin(const QString& pin) {
    const QString stored = storedHash();
    if (stored.isEmpty()) return false;
    const QStringList parts = stored.split(u'$');
    // Three parts with the known prefix are the derived form. Anything else is compared as an old
    // hash.
    if (parts.size() == 3 && parts[0] == QLatin1String(kKdfPrefix)) {
        bool ok = false;
        // The count stored with the key is used, not the current constant, as another count gives
        // another key.
        const int iterations = parts[1].toInt(&ok);
        // A count that is no number or below 1 fails the check, whatever the PIN.
        if (!ok || iterations < 1) return false;
        const QByteArray salt = QByteArray::fromBase64(
            prefs_->getString(QLatin1String(kKdfSaltKey)).value_or(QString()).toLatin1());
        return sameBytes(pbkdf2Sha256(pin.toUtf8(), salt, iterations),
                         QByteArray::fromHex(parts[2].toLatin1()));
    }
    // toHex writes small letters, so the stored text is lowered to match one saved in capitals.
    if (!sameBytes(legacyHash(pin).toLatin1(), stored.toLower().toLatin1())) return false;
    // The store changes its memory at once, so the rewrite is in place before this returns.
    rewrite(pin);
    return true;
}

QCoro::Task<bool> LockStorage::checkPin(QString pin) {
    // Read once before any wait, and compared again before the old hash is replaced.
    const QString stored = storedHash();
    if (stored.isEmpty()) co_return false;
    const QStringList parts = stored.split(u'$');
    if (parts.size() == 3 && parts[0] == QLatin1String(kKdfPrefix)) {
        bool ok = false;
        const int iterations = parts[1].toInt(&ok);
        if (!ok || iterations < 1) co_return false;
        const QByteArray key = co_await deriveOnWorker(pin.toUtf8(), kdfSalt(), iterations);
        co_return sameBytes(key, QByteArray::fromHex(parts[2].toLatin1()));
    }
    if (!sameBytes(legacyHash(pin).toLatin1(), stored.toLower().toLatin1())) co_return false;
    try {
        // The match is already certain here, so a failure to store the new form must not turn it
        // into a wrong PIN.
        const QString key = pinKey();
        const QString hash = co_await hashOnWorker(pin);
        // Only when nothing replaced the old hash meanwhile.
        if (pinKey() == key && storedHash() == stored) co_await prefs_->setString(key, hash);
    } catch (...) {
        // The store keeps the new value in memory and saves it with its next write.
    }
    co_return true;
}

QCoro::Task<void> LockStorage::clearPin() {
    if (prefs_) co_await prefs_->remove(pinKey());
}

qint64 LockStorage::waitAfterFailures(int failures) {
    if (failures < kFreeTries) return 0;
    // The try that reaches kFreeTries waits kFirstWaitMs, the next one twice and the third four
    // times as long, up to kLongestWaitMs.
    const int doublings = failures - kFreeTries;
    // Keeps the shift below from growing with the count, as too large a shift is undefined.
    if (doublings >= 32) return kLongestWaitMs;
    return std::min(kFirstWaitMs << doublings, kLongestWaitMs);
}

int LockStorage::failCount() {
    if (!prefs_) return 0;
    // A missing or negative count reads as no failures.
    return static_cast<int>(std::max<qint64>(0, prefs_->getInt(QLatin1String(kFailCountKey)).value_or(0)));
}

qint64 LockStorage::waitRemainingMs() {
    if (!prefs_) return 0;
    // If the wait for this count is 60 s and the clock goes back an hour, the difference is 3660 s
    // and is cut to 60 s. With fewer failures than kFreeTries the bound is 0, so a leftover end
    // time has no effect.
    const qint64 until = prefs_->getInt(QLatin1String(kWaitUntilKey)).value_or(0);
    // A clock set back must not stretch the wait beyond its length.
    return std::clamp<qint64>(until - now(), 0, waitAfterFailures(failCount()));
}

QCoro::Task<LockStorage::Attempt> LockStorage::attempt(QString pin) {
    // An entry during the wait is neither checked nor counted, so it does not lengthen the wait.
    if (waitRemainingMs() > 0) co_return Attempt::MustWait;
    if (co_await checkPin(pin)) {
        sessionUnlocked_ = true;
        if (prefs_) {
            try {
                // The count goes first: without it waitRemainingMs has no failures to base a wait
                // on, even if the end time stays behind.
                co_await prefs_->remove(QLatin1String(kFailCountKey));
                co_await prefs_->remove(QLatin1String(kWaitUntilKey));
            } catch (const std::exception&) {
                // The count is gone from memory and the store saves that with its next write;
                // nothing here lets a guess through.
            }
        }
        co_return Attempt::Unlocked;
    }
    if (prefs_) {
        // Read after the check has finished, so a count changed during that wait is included.
        const int failures = failCount() + 1;
        // Both change memory at once, so the wait holds in this run even when saving fails.
        QCoro::Task<void> count = prefs_->setInt(QLatin1String(kFailCountKey), failures);
        QCoro::Task<void> wait =
            prefs_->setInt(QLatin1String(kWaitUntilKey), now() + waitAfterFailures(failures));
        // Both writes are awaited even when the first fails. The first error is kept and thrown
        // only afterwards, so the caller then gets an exception instead of Wrong.
        std::exception_ptr failure;
        for (QCoro::Task<void>* write : {&count, &wait}) {
            try {
                co_await std::move(*write);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    }
    co_return Attempt::Wrong;
}

}  // namespace app
