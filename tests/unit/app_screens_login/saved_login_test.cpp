/*
 * Runs SavedLogin over in-memory stores and checks both what it gives back and where it put each
 * value. The tests fill the stores directly or through persist(), call restore(), then look into
 * the same store objects to see that the password is in the credential store and not in the
 * preferences. Asynchronous calls are awaited one by one, so each step sees the finished result of
 * the one before.
 */
#include <gtest/gtest.h>

#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "features/auth/pages/saved_login.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;

class SavedLoginTest : public ::testing::Test {
protected:
    // Reads the credential store directly, so a check sees what is stored and not what SavedLogin
    // reports.
    std::optional<QString> secret() {
        return await(credentials_->read(SavedLogin::kSavedPasswordKey));
    }

    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::shared_ptr<engine::MemoryCredentialStore> credentials_ =
        std::make_shared<engine::MemoryCredentialStore>();
    // Declared after both stores because members are initialised in declaration order and this one
    // is built from them.
    SavedLogin saved_{prefs_, credentials_};
};

TEST_F(SavedLoginTest, FirstStartRemembersTheUserNameOnly) {
    const SavedLoginValues values = await(saved_.restore());
    // With nothing stored, the user name option is on and the password option off.
    EXPECT_EQ(values.remember, (login::RememberChoice{true, false}));
    EXPECT_EQ(values.username, "");
    EXPECT_FALSE(values.password.has_value());
}

struct PersistCase {
    const char* name;
    login::RememberChoice remember;
    // For the stored fields an empty optional means that the entry must be gone, which the values
    // written earlier make a real check.
    std::optional<QString> storedUsername;
    std::optional<QString> storedSecret;
    std::optional<QString> restoredUsername;
    std::optional<QString> restoredPassword;
};

class SavedLoginPersistTable : public SavedLoginTest,
                               public ::testing::WithParamInterface<PersistCase> {};

TEST_P(SavedLoginPersistTable, StoresWhatTheOptionsSayAndRestoresIt) {
    const PersistCase& c = GetParam();
    // Something remembered earlier, to see that it is replaced or removed.
    await(prefs_->setString(SavedLogin::kSavedUsernameKey, "old"));
    await(credentials_->write(SavedLogin::kSavedPasswordKey, "old-secret"));

    // The padded name must come back trimmed, as "alice", while the space inside "pa ss" must
    // survive.
    await(saved_.persist(c.remember, "  alice ", "pa ss"));

    // Both options are expected as explicit values, so a cleared one is stored as false and not
    // left out.
    EXPECT_EQ(prefs_->getBool(SavedLogin::kRememberUsernameKey), c.remember.username);
    EXPECT_EQ(prefs_->getBool(SavedLogin::kRememberPasswordKey), c.remember.password);
    EXPECT_EQ(prefs_->getString(SavedLogin::kSavedUsernameKey), c.storedUsername);
    EXPECT_EQ(secret(), c.storedSecret);
    EXPECT_FALSE(prefs_->contains(SavedLogin::kSavedPasswordKey));

    const SavedLoginValues values = await(saved_.restore());
    EXPECT_EQ(values.remember, c.remember);
    EXPECT_EQ(values.username, c.restoredUsername);
    EXPECT_EQ(values.password, c.restoredPassword);
    // What the form shows from its first frame: the same without the password.
    const SavedLoginValues atOnce = saved_.remembered();
    // remembered() is not awaited and leaves the password empty even when restore() has just
    // delivered one.
    EXPECT_EQ(atOnce.remember, c.remember);
    EXPECT_EQ(atOnce.username, c.restoredUsername);
    EXPECT_FALSE(atOnce.password.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Options, SavedLoginPersistTable,
    ::testing::Values(
        PersistCase{"both", {true, true}, "alice", "pa ss", "alice", "pa ss"},
        PersistCase{"usernameOnly", {true, false}, "alice", std::nullopt, "alice", std::nullopt},
        PersistCase{
            "nothing", {false, false}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<PersistCase>& info) { return std::string(info.param.name); });

TEST_F(SavedLoginTest, APasswordInThePreferencesMovesToTheCredentialStore) {
    // Without this option the restored password would stay empty, as the next test shows.
    await(prefs_->setBool(SavedLogin::kRememberPasswordKey, true));
    await(prefs_->setString(SavedLogin::kSavedUsernameKey, "alice"));
    await(prefs_->setString(SavedLogin::kSavedPasswordKey, "legacy"));

    // One restore() must do both: hand out the old password and move it, so the checks below need
    // no second call.
    const SavedLoginValues values = await(saved_.restore());
    EXPECT_EQ(values.password, "legacy");
    EXPECT_FALSE(prefs_->contains(SavedLogin::kSavedPasswordKey));
    EXPECT_EQ(secret(), "legacy");
}

TEST_F(SavedLoginTest, TheClearCopyGoesEvenWithoutACredentialStore) {
    // The store is off before the restore, so the password has nowhere to go, and its copy in the
    // preferences must still be removed.
    credentials_->setAvailable(false);
    await(prefs_->setString(SavedLogin::kSavedPasswordKey, "legacy"));

    const SavedLoginValues values = await(saved_.restore());
    EXPECT_FALSE(prefs_->contains(SavedLogin::kSavedPasswordKey));
    // Remembering the password is off: nothing is filled in.
    EXPECT_FALSE(values.password.has_value());
}

TEST_F(SavedLoginTest, AnUnreadableCredentialStoreGivesAnEmptyPassword) {
    await(saved_.persist({true, true}, "alice", "secret"));
    // Switched off only after persist(), so the options and user name are stored and just the
    // password can't be read. The result is then an empty text, unlike the empty optional that
    // stands for an option that is off.
    credentials_->setAvailable(false);
    const SavedLoginValues values = await(saved_.restore());
    EXPECT_EQ(values.username, "alice");
    EXPECT_EQ(values.password, "");
}

}  // namespace
}  // namespace app
