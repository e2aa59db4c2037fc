/*
 * Checks how the app's PIN is stored, verified, moved between accounts and protected against
 * repeated guessing. LockStorage is used through static calls, so its store, clock and unlocked
 * state are shared by all tests in the process, and the fixtures set and reset them around each
 * one. Tests reach the same state from two sides: through LockStorage, and by reading or planting
 * raw values in the in-memory preference store it was given. init() therefore has to come first,
 * and must be repeated whenever a test swaps the store.
 */
#include "core/storage/lock_storage.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTimer>

#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;

// SHA-256 of "qomu.frab.v7.1234", as an earlier release stored it.
constexpr auto kStoredHashOf1234 =
    "b6f6d4af63d742f3c3a6ae7570a09068da459eb49a7d3d3f32e257e7b31006ba";

// Builds a record of the old kind: lowercase hex of SHA-256 over salt, "." and PIN.
QString expectedHash(const QString& salt, const QString& pin) {
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + "." + pin).toUtf8(), QCryptographicHash::Sha256).toHex());
}

class LockStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        LockStorage::init(prefs_);
        // The flag is static, so without this a test could start unlocked because an earlier one
        // set a PIN.
        LockStorage::setSessionUnlocked(false);
    }
    void TearDown() override { LockStorage::init(nullptr); }

    // Reads the record that belongs to no account. The result is nullopt when the key is absent,
    // which differs from a stored empty text.
    std::optional<QString> storedHash() const {
        return prefs_->getString(QLatin1String(LockStorage::kPinHashKey));
    }

    // Both the fixture and LockStorage work on this store. A test that replaces it must call
    // init() again, or the two would look at different data.
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
};

// RFC 7914 section 11 and widely published PBKDF2-HMAC-SHA-256 vectors.
TEST(Pbkdf2Sha256, MatchesPublishedVectors) {
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* key;
    };
    const Case cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LockStorage::pbkdf2Sha256(c.password, c.salt, c.iterations).toHex(), c.key)
            << c.iterations;
    }
}

TEST_F(LockStorageTest, StoresAKeyDerivedWithThePerInstallSaltAndItsIterationCount) {
    await(LockStorage::setPin("1234"));
    const QString saltText = prefs_->getString(QLatin1String(LockStorage::kKdfSaltKey)).value_or("");
    // The salt is kept as Base64 text but goes into the derivation as raw bytes, so its length is
    // checked after decoding.
    const QByteArray salt = QByteArray::fromBase64(saltText.toLatin1());
    ASSERT_EQ(salt.size(), LockStorage::kKdfSaltBytes);
    // A record has three parts split by "$": the scheme, the iteration count and the key in hex.
    // Keeping the count in the record lets old records verify after the constant changes.
    const QString expected = QStringLiteral("pbkdf2-sha256$%1$%2")
                                 .arg(LockStorage::kKdfIterations)
                                 .arg(QString::fromLatin1(
                                     LockStorage::pbkdf2Sha256("1234", salt, LockStorage::kKdfIterations)
                                         .toHex()));
    EXPECT_EQ(storedHash(), expected);
    EXPECT_TRUE(LockStorage::verifyPin("1234"));
    EXPECT_FALSE(LockStorage::verifyPin("1235"));

    // A new PIN keeps the install's salt; another install draws another one.
    await(LockStorage::setPin("пин 42"));
    EXPECT_EQ(prefs_->getString(QLatin1String(LockStorage::kKdfSaltKey)), saltText);
    EXPECT_TRUE(LockStorage::verifyPin("пин 42"));
    auto other = engine::PreferenceStore::inMemory();
    LockStorage::init(other);
    await(LockStorage::setPin("1234"));
    EXPECT_NE(other->getString(QLatin1String(LockStorage::kKdfSaltKey)), saltText);
    // The PIN is the same in both installs, so only the salt can make the records differ.
    EXPECT_NE(other->getString(QLatin1String(LockStorage::kPinHashKey)), expected);
}

TEST_F(LockStorageTest, TheStoredIterationCountIsTheOneUsed) {
    await(prefs_->setString(QLatin1String(LockStorage::kKdfSaltKey), QByteArray("0123456789abcdef").toBase64()));
    // The key is derived with 7 rounds and the record says 7, so verifying succeeds only if the
    // count is read from the record and not from kKdfIterations.
    const QString key = QString::fromLatin1(LockStorage::pbkdf2Sha256("2468", "0123456789abcdef", 7).toHex());
    await(prefs_->setString(QLatin1String(LockStorage::kPinHashKey), "pbkdf2-sha256$7$" + key));
    EXPECT_TRUE(LockStorage::verifyPin("2468"));
    // Three ways to spoil the count: zero, not a number, and a usable number that doesn't match
    // the key, which was derived with 7 rounds. All must fail as a wrong PIN does.
    for (const QString& broken : {QString("pbkdf2-sha256$0$" + key), QString("pbkdf2-sha256$x$" + key),
                                  QString("pbkdf2-sha256$8$" + key)}) {
        await(prefs_->setString(QLatin1String(LockStorage::kPinHashKey), broken));
        EXPECT_FALSE(LockStorage::verifyPin("2468")) << broken.toStdString();
    }
}

// Hashes stored the old way, with the default salt and with a configured one.
TEST_F(LockStorageTest, AnOldHashVerifiesOnceAndIsRewrittenTheNewWay) {
    struct Case {
        QString salt;
        QString stored;
    };
    const Case cases[] = {
        {"", kStoredHashOf1234},
        {"", QString(kStoredHashOf1234).toUpper()},
        {"site.salt", expectedHash("site.salt", "1234")},
    };
    for (const Case& c : cases) {
        // A new store for each case, since the previous one now holds a rewritten record and a
        // salt of the new kind.
        prefs_ = engine::PreferenceStore::inMemory();
        LockStorage::init(prefs_);
        if (!c.salt.isEmpty()) await(prefs_->setString(QLatin1String(LockStorage::kPinSaltKey), c.salt));
        await(prefs_->setString(QLatin1String(LockStorage::kPinHashKey), c.stored));

        // The wrong PIN goes first, because the right one replaces the old record and would leave
        // nothing to compare with.
        EXPECT_FALSE(LockStorage::verifyPin("1235"));
        EXPECT_EQ(storedHash(), c.stored) << "a wrong PIN rewrites nothing";
        EXPECT_TRUE(LockStorage::verifyPin("1234"));
        EXPECT_TRUE(storedHash().value_or("").startsWith("pbkdf2-sha256$")) << c.stored.toStdString();
        // This second check runs against the rewritten record, which proves that the rewrite kept
        // the same PIN.
        EXPECT_TRUE(LockStorage::verifyPin("1234"));
        EXPECT_FALSE(LockStorage::verifyPin("1235"));
        // The old hash is gone: replaying it no longer matters.
        EXPECT_NE(storedHash(), c.stored);
    }
}

// The window keeps handling events while a PIN is derived: set, checked right, checked wrong, and
// an old hash matched and rewritten.
TEST_F(LockStorageTest, DerivingAKeyLeavesTheEventLoopRunning) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    // Counts the timer's ticks while one task is awaited. The timer fires only when the event loop
    // runs, so a derivation that blocked this thread would leave the count near zero. The task is
    // moved in because it can't be copied.
    const auto ticksDuring = [&](auto task) {
        ticks = 0;
        auto result = await(std::move(task));
        return std::pair{ticks, result};
    };
    // setPin gives no value, but the helper stores the result in a variable, so this wrapper
    // returns a bool. It captures nothing, so the lambda may be gone before its coroutine ends.
    const auto [whileSetting, set] = ticksDuring([]() -> QCoro::Task<bool> {
        co_await LockStorage::setPin("4321");
        co_return true;
    }());
    // Three ticks of 5 ms need a derivation of roughly 15 ms, so a much cheaper one could fail
    // here without blocking anything.
    EXPECT_GE(whileSetting, 3);
    const auto [whileRight, right] = ticksDuring(LockStorage::checkPin("4321"));
    EXPECT_TRUE(right);
    EXPECT_GE(whileRight, 3);
    const auto [whileWrong, wrong] = ticksDuring(LockStorage::checkPin("4322"));
    EXPECT_FALSE(wrong);
    EXPECT_GE(whileWrong, 3);

    // Planting the old hash sends the next check down the longer path, which matches the old way
    // and then derives a new key.
    await(prefs_->setString(QLatin1String(LockStorage::kPinHashKey), kStoredHashOf1234));
    const auto [whileRewriting, old] = ticksDuring(LockStorage::checkPin("1234"));
    EXPECT_TRUE(old);
    EXPECT_GE(whileRewriting, 3);
    EXPECT_TRUE(storedHash().value_or("").startsWith("pbkdf2-sha256$"));
    EXPECT_TRUE(await(LockStorage::checkPin("1234")));
    EXPECT_FALSE(await(LockStorage::checkPin("1235")));
}

TEST_F(LockStorageTest, SurroundingSpacesArePartOfThePin) {
    await(LockStorage::setPin("1234"));
    EXPECT_FALSE(LockStorage::verifyPin(" 1234"));
    EXPECT_FALSE(LockStorage::verifyPin("1234 "));
}

TEST_F(LockStorageTest, WithoutAStoredPinNothingVerifies) {
    EXPECT_FALSE(LockStorage::hasPin());
    EXPECT_FALSE(LockStorage::verifyPin(""));
    // An empty record counts as no PIN, so an empty entry can't match it.
    await(prefs_->setString(QLatin1String(LockStorage::kPinHashKey), ""));
    EXPECT_FALSE(LockStorage::hasPin());
    EXPECT_FALSE(LockStorage::verifyPin(""));
}

TEST_F(LockStorageTest, SettingAPinPassesTheLockAndClearingItKeepsTheRunUnlocked) {
    EXPECT_FALSE(LockStorage::needLock());
    await(LockStorage::setPin("0000"));
    EXPECT_TRUE(LockStorage::hasPin());
    // Whoever has just chosen the PIN isn't asked for it again in the same run.
    EXPECT_TRUE(LockStorage::sessionUnlocked());
    EXPECT_FALSE(LockStorage::needLock());

    LockStorage::setSessionUnlocked(false);  // a new run, or a session that ended
    EXPECT_TRUE(LockStorage::needLock());

    LockStorage::setSessionUnlocked(true);
    await(LockStorage::clearPin());
    EXPECT_FALSE(LockStorage::hasPin());
    // Clearing the PIN must leave the session flag alone.
    EXPECT_TRUE(LockStorage::sessionUnlocked());
    EXPECT_FALSE(storedHash().has_value());
}

// Each account has its PIN; the earlier per-computer PIN becomes the first account's that meets
// it, and a forgotten PIN goes only with its own account's password.
TEST_F(LockStorageTest, ThePinIsPerAccountAndAForgottenOneGoesWithThatAccountsPassword) {
    const QString alice = LockStorage::accountOf("srv:8443", 1);
    const QString bob = LockStorage::accountOf("srv:8443", 2);
    // The id is the same as for alice but the server differs, so it has to count as another
    // account.
    const QString aliceElsewhere = LockStorage::accountOf("other:8443", 1);
    // No account has been selected yet, so the PIN lands under the key that storedHash() reads.
    await(LockStorage::setPin("2468"));  // an earlier release's, for the computer

    await(LockStorage::useAccount(alice));
    EXPECT_TRUE(LockStorage::verifyPin("2468"));
    // The PIN was moved and not copied; a copy left behind would be taken over by the next account
    // as well.
    EXPECT_FALSE(storedHash().has_value()) << "the computer's PIN stayed for anybody";
    for (const QString& other : {bob, aliceElsewhere, QString()}) {
        await(LockStorage::useAccount(other));
        EXPECT_FALSE(LockStorage::hasPin()) << other.toStdString();
    }

    await(LockStorage::useAccount(alice));
    // Forgetting only notes the wish. The PIN stays until the same account signs in with its
    // password, so bob's sign-in must change nothing for alice.
    await(LockStorage::forgetPin());
    await(LockStorage::signedInWithPassword(bob));
    await(LockStorage::useAccount(alice));
    EXPECT_TRUE(LockStorage::hasPin()) << "another account's password cleared it";
    await(LockStorage::signedInWithPassword(alice));
    EXPECT_FALSE(LockStorage::hasPin());

    await(LockStorage::setPin("1357"));
    // The earlier request was used up when the PIN was cleared, so it must not take the new PIN
    // too.
    await(LockStorage::signedInWithPassword(alice));
    EXPECT_TRUE(LockStorage::hasPin()) << "a sign-in without Forgot PIN keeps it";
}

TEST(LockWait, GrowsFromTheSixthTryOnAndIsBounded) {
    // The wait starts at 30 s with the fifth failure and doubles with each further one: ten
    // failures give 30'000 * 2^5 = 960'000 ms. The counts 40 and 1000 show that the doubling stops
    // at the limit instead of overflowing.
    const std::pair<int, qint64> cases[] = {
        {0, 0},         {4, 0},         {5, 30'000},   {6, 60'000},
        {7, 120'000},   {10, 960'000},  {40, LockStorage::kLongestWaitMs},
        {1000, LockStorage::kLongestWaitMs},
    };
    for (const auto& [failures, wait] : cases) {
        EXPECT_EQ(LockStorage::waitAfterFailures(failures), wait) << failures;
    }
}

// Adds a clock the test moves by hand and a stored PIN, so waits of minutes are checked without
// any real delay.
class LockAttemptTest : public LockStorageTest {
protected:
    void SetUp() override {
        LockStorageTest::SetUp();
        LockStorage::setClock([this] { return now_; });
        await(LockStorage::setPin("1357"));
        // setPin has just unlocked the session, so it is locked again to start as a new run would.
        LockStorage::setSessionUnlocked(false);
    }
    void TearDown() override {
        // The clock lambda reads a member of this fixture, so it must be removed before the
        // fixture is destroyed.
        LockStorage::setClock(nullptr);
        LockStorageTest::TearDown();
    }
    qint64 now_ = 1'000'000;
};

TEST_F(LockAttemptTest, WrongTriesBeyondTheFreeOnesWaitLongerEachTime) {
    using A = LockStorage::Attempt;
    struct Step {
        qint64 atMs;
        const char* pin;
        A result;
        qint64 waitAfterMs;
    };
    // Four wrong tries are free and the fifth starts 30 s. At 29'999 even the right PIN is
    // refused, with 1 ms left. The sixth failure at 30'000 waits until 90'000, the seventh until
    // 210'000. A refused try isn't counted: if "0006" were, the failure at 90'000 would cost
    // 240'000 instead of 120'000.
    const Step steps[] = {
        {0, "0000", A::Wrong, 0},          {0, "0001", A::Wrong, 0},
        {0, "0002", A::Wrong, 0},          {0, "0003", A::Wrong, 0},
        {0, "0004", A::Wrong, 30'000},     {29'999, "1357", A::MustWait, 1},
        {30'000, "0005", A::Wrong, 60'000}, {89'999, "0006", A::MustWait, 1},
        {90'000, "0007", A::Wrong, 120'000}, {210'000, "1357", A::Unlocked, 0},
        {210'000, "0008", A::Wrong, 0},
    };
    for (const Step& step : steps) {
        now_ = 1'000'000 + step.atMs;
        EXPECT_EQ(await(LockStorage::attempt(step.pin)), step.result) << step.atMs << " " << step.pin;
        EXPECT_EQ(LockStorage::waitRemainingMs(), step.waitAfterMs) << step.atMs;
    }
    EXPECT_EQ(LockStorage::failCount(), 1) << "unlocking starts the count anew";
}

TEST_F(LockAttemptTest, TheWaitSurvivesARestartButNotAClockSetBack) {
    for (int i = 0; i < 6; ++i) {
        // Skips the wait that is still running, so every try counts as a failure. The fifth costs
        // 30 s, which the sixth pass steps over, and the sixth leaves 60 s.
        now_ += LockStorage::waitRemainingMs();
        await(LockStorage::attempt("0000"));
    }
    ASSERT_EQ(LockStorage::waitRemainingMs(), 60'000);

    // A restart: the statics start over, the store is what remains.
    LockStorage::init(nullptr);
    LockStorage::init(prefs_);
    now_ += 10'000;
    // 10 s of the 60 s have passed, so the start of the wait must have been read back from the
    // store.
    EXPECT_EQ(LockStorage::waitRemainingMs(), 50'000);
    EXPECT_EQ(await(LockStorage::attempt("1357")), LockStorage::Attempt::MustWait);
    EXPECT_FALSE(LockStorage::sessionUnlocked());

    now_ -= 10LL * 24 * 3600 * 1000;
    // With the clock ten days back, the remaining time is held to one full wait; plain subtraction
    // would lock the user out for ten days more.
    EXPECT_EQ(LockStorage::waitRemainingMs(), 60'000);
}

}  // namespace
}  // namespace app
