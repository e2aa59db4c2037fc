#include "core/storage/lock_storage.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;

// SHA-256 of "qomu.frab.v7.1234", as an earlier release stored it.
constexpr auto kStoredHashOf1234 =
    "b6f6d4af63d742f3c3a6ae7570a09068da459eb49a7d3d3f32e257e7b31006ba";

QString expectedHash(const QString& salt, const QString& pin) {
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + "." + pin).toUtf8(), QCryptographicHash::Sha256).toHex());
}

class LockStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        LockStorage::init(prefs_);
        LockStorage::setSessionUnlocked(false);
    }
    void TearDown() override { LockStorage::init(nullptr); }

    std::optional<QString> storedHash() const {
        return prefs_->getString(QLatin1String(LockStorage::kPinHashKey));
    }

    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
};

TEST_F(LockStorageTest, StoresTheSaltedSha256AsLowerCaseHex) {
    await(LockStorage::setPin("1234"));
    EXPECT_EQ(storedHash(), kStoredHashOf1234);

    await(LockStorage::setPin("пин 42"));
    EXPECT_EQ(storedHash(), expectedHash("qomu.frab.v7", "пин 42"));
}

TEST_F(LockStorageTest, AHashStoredByAnEarlierReleaseStillVerifies) {
    await(prefs_->setString(QLatin1String(LockStorage::kPinHashKey), kStoredHashOf1234));
    EXPECT_TRUE(LockStorage::verifyPin("1234"));
    EXPECT_FALSE(LockStorage::verifyPin("1235"));
}

TEST_F(LockStorageTest, TheSaltComesFromItsSetting) {
    await(prefs_->setString(QLatin1String(LockStorage::kPinSaltKey), "site.salt"));
    await(LockStorage::setPin("1234"));
    EXPECT_EQ(storedHash(), expectedHash("site.salt", "1234"));
    EXPECT_TRUE(LockStorage::verifyPin("1234"));
}

TEST_F(LockStorageTest, SurroundingSpacesArePartOfThePin) {
    await(LockStorage::setPin("1234"));
    EXPECT_FALSE(LockStorage::verifyPin(" 1234"));
    EXPECT_FALSE(LockStorage::verifyPin("1234 "));
    EXPECT_NE(expectedHash("qomu.frab.v7", " 1234"), kStoredHashOf1234);
}

TEST_F(LockStorageTest, WithoutAStoredPinNothingVerifies) {
    EXPECT_FALSE(LockStorage::hasPin());
    EXPECT_FALSE(LockStorage::verifyPin(""));
    await(prefs_->setString(QLatin1String(LockStorage::kPinHashKey), ""));
    EXPECT_FALSE(LockStorage::hasPin());
    EXPECT_FALSE(LockStorage::verifyPin(""));
}

TEST_F(LockStorageTest, SettingAPinPassesTheLockAndClearingItKeepsTheRunUnlocked) {
    EXPECT_FALSE(LockStorage::needLock());
    await(LockStorage::setPin("0000"));
    EXPECT_TRUE(LockStorage::hasPin());
    EXPECT_TRUE(LockStorage::sessionUnlocked());
    EXPECT_FALSE(LockStorage::needLock());

    LockStorage::setSessionUnlocked(false);  // a new run, or a session that ended
    EXPECT_TRUE(LockStorage::needLock());

    LockStorage::setSessionUnlocked(true);
    await(LockStorage::clearPin());
    EXPECT_FALSE(LockStorage::hasPin());
    EXPECT_TRUE(LockStorage::sessionUnlocked());
    EXPECT_FALSE(storedHash().has_value());
}

}  // namespace
}  // namespace app
