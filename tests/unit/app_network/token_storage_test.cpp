/*
 * Checks where session tokens live and in which order changes to them take effect. TokenStorage
 * answers from memory, writes to the credential store in the background and uses the preferences
 * only to pick up or remove plain tokens of an earlier release. The tests look at all three
 * places, often before a pending task is awaited, because memory has to change at once while the
 * store follows later. A slow credential store makes overlapping calls finish at chosen times.
 */
#include "core/storage/token_storage.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <deque>

#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;
using namespace std::chrono_literals;

// A credential store whose calls finish after the delays queued for them, so that a later call can
// finish before an earlier one.
class SlowCredentialStore final : public engine::CredentialStore {
public:
    // Each read, write or remove takes one entry from the front, so the order of entries must
    // match the order of calls. With the queue empty, a call waits 0 ms.
    std::deque<std::chrono::milliseconds> delays;
    QHash<QString, QString> secrets;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await pause();
        if (!secrets.contains(key)) co_return std::nullopt;
        co_return secrets.value(key);
    }
    QCoro::Task<bool> write(QString key, QString secret) override {
        // The map changes only after the pause, so the write that finishes last decides the
        // content, as with a real slow store.
        co_await pause();
        secrets.insert(key, secret);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override {
        co_await pause();
        secrets.remove(key);
        co_return true;
    }
    bool isAvailable() const override { return true; }
    QCoro::Task<bool> probe() override { co_return true; }
    QString lastError() const override { return {}; }

private:
    QCoro::Task<void> pause() {
        // A QCoro task runs as soon as it is called, so the delay is taken at the call and not
        // when the task is awaited.
        std::chrono::milliseconds delay = 0ms;
        if (!delays.empty()) {
            delay = delays.front();
            delays.pop_front();
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        // Even a delay of 0 ms goes through the event loop, so no call completes at once.
        co_await timer;
    }
};

class TokenStorageTest : public ::testing::Test {
protected:
    std::optional<QString> pref(const char* key) const {
        return prefs_->getString(QLatin1String(key));
    }

    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::shared_ptr<engine::MemoryCredentialStore> vault_ =
        std::make_shared<engine::MemoryCredentialStore>();
};

TEST_F(TokenStorageTest, LoadServesTheStoredSessionFromMemory) {
    await(vault_->write("access_token", "a1"));
    await(vault_->write("refresh_token", "r1"));
    TokenStorage tokens(prefs_, vault_);
    // The tokens are already in the store, but nothing is served before load() has run.
    EXPECT_FALSE(tokens.isLoggedIn());

    await(tokens.load());
    EXPECT_TRUE(tokens.isLoaded());
    EXPECT_EQ(tokens.accessToken(), "a1");
    EXPECT_EQ(tokens.refreshToken(), "r1");
    EXPECT_TRUE(tokens.isLoggedIn());
    EXPECT_TRUE(tokens.isPersistent());
}

TEST_F(TokenStorageTest, AnEmptyAccessTokenIsNoSession) {
    TokenStorage tokens(prefs_, vault_);
    await(tokens.saveTokens("", "r1"));
    EXPECT_EQ(tokens.accessToken(), "");
    EXPECT_FALSE(tokens.isLoggedIn());
}

TEST_F(TokenStorageTest, TokensGoToTheCredentialStoreNeverToPreferences) {
    TokenStorage tokens(prefs_, vault_);
    // The task is kept without being awaited, so the next check sees the state while the store
    // write may still be open.
    auto pending = tokens.saveTokens("a1", "r1");
    // Memory changes before the store write completes.
    EXPECT_EQ(tokens.accessToken(), "a1");
    await(std::move(pending));

    EXPECT_EQ(await(vault_->read("access_token")), "a1");
    EXPECT_EQ(await(vault_->read("refresh_token")), "r1");
    EXPECT_FALSE(pref("access_token").has_value());
    EXPECT_FALSE(pref("refresh_token").has_value());

    // A second object on the same stores plays the next start of the app: it shares no memory with
    // the first, so its token can only come from the credential store.
    TokenStorage nextRun(prefs_, vault_);
    await(nextRun.load());
    EXPECT_EQ(nextRun.accessToken(), "a1");
}

TEST_F(TokenStorageTest, ClearForgetsTheSessionAndRemovesUserInfo) {
    await(prefs_->setString("user_info", "{}"));
    TokenStorage tokens(prefs_, vault_);
    await(tokens.saveTokens("a1", "r1"));

    await(tokens.clear());
    EXPECT_FALSE(tokens.accessToken().has_value());
    EXPECT_FALSE(tokens.refreshToken().has_value());
    EXPECT_FALSE(await(vault_->read("access_token")).has_value());
    EXPECT_FALSE(await(vault_->read("refresh_token")).has_value());
    EXPECT_FALSE(pref("user_info").has_value());
}

TEST_F(TokenStorageTest, PlainTokensOfAnEarlierReleaseMoveIntoTheCredentialStore) {
    await(prefs_->setString("access_token", "legacy-a"));
    await(prefs_->setString("refresh_token", "legacy-r"));
    TokenStorage tokens(prefs_, vault_);

    await(tokens.load());
    EXPECT_EQ(tokens.accessToken(), "legacy-a");
    EXPECT_EQ(tokens.refreshToken(), "legacy-r");
    EXPECT_EQ(await(vault_->read("access_token")), "legacy-a");
    EXPECT_EQ(await(vault_->read("refresh_token")), "legacy-r");
    // Once moved, the plain copy must be gone, or the token would stay readable in the
    // preferences.
    EXPECT_FALSE(pref("access_token").has_value());
    EXPECT_FALSE(pref("refresh_token").has_value());
}

TEST_F(TokenStorageTest, ClearAlsoRemovesLeftoverPlainTokens) {
    TokenStorage tokens(prefs_, vault_);
    await(tokens.load());
    // Planted after load(), so the move into the credential store has already run and only clear()
    // can remove them.
    await(prefs_->setString("access_token", "stale"));
    await(prefs_->setString("refresh_token", "stale"));
    await(tokens.clear());
    EXPECT_FALSE(pref("access_token").has_value());
    EXPECT_FALSE(pref("refresh_token").has_value());
}

TEST_F(TokenStorageTest, WithoutACredentialStoreTheSessionLastsForTheRunAndSaysSoOnce) {
    // The message handler is a plain function pointer, so its lambda can't capture, and the list
    // has to be static. It is cleared because it would keep its content if the test were repeated
    // in one process.
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    vault_->setAvailable(false);
    await(prefs_->setString("access_token", "legacy-a"));
    TokenStorage tokens(prefs_, vault_);
    await(tokens.load());
    await(tokens.saveTokens("a1", "r1"));
    await(tokens.saveTokens("a2", "r2"));
    // The handler belongs to the whole process, so the previous one is put back before the checks,
    // whose own output should not land in the list.
    qInstallMessageHandler(previous);

    EXPECT_FALSE(tokens.isPersistent());
    EXPECT_EQ(tokens.accessToken(), "a2");
    EXPECT_FALSE(pref("access_token").has_value())
        << "a token must not stay in the plain preferences";
    EXPECT_FALSE(pref("refresh_token").has_value());
    // One load and two saves all met the missing store, yet the user of the log sees a single
    // message.
    EXPECT_EQ(messages.filter("this run only").size(), 1) << messages.join('\n').toStdString();

    // A null store is accepted and treated like one that isn't available: the tokens are held in
    // memory.
    TokenStorage nullStore(prefs_, nullptr);
    await(nullStore.saveTokens("a3", "r3"));
    EXPECT_EQ(nullStore.accessToken(), "a3");
}

TEST_F(TokenStorageTest, StoreWritesLandInCallOrderEvenWhenEarlierOnesAreSlower) {
    auto slow = std::make_shared<SlowCredentialStore>();
    // save(a1): 80 + 80 ms; clear(): 5 + 5 ms; save(a2): 1 + 1 ms.
    slow->delays = {80ms, 80ms, 5ms, 5ms, 1ms, 1ms};
    TokenStorage tokens(prefs_, slow);

    // All three calls start before any is awaited. If their writes ran side by side, a2 would land
    // after 1 ms and a1 would overwrite it at 80 ms, leaving the oldest session stored.
    auto first = tokens.saveTokens("a1", "r1");
    auto second = tokens.clear();
    auto third = tokens.saveTokens("a2", "r2");
    EXPECT_EQ(tokens.accessToken(), "a2");
    // Awaited in reverse, so the order of the writes can't come from the order of the awaits, and
    // the last call must finish without anyone waiting for the first two.
    await(std::move(third));
    await(std::move(second));
    await(std::move(first));

    EXPECT_EQ(slow->secrets.value("access_token"), "a2");
    EXPECT_EQ(slow->secrets.value("refresh_token"), "r2");
}

TEST_F(TokenStorageTest, ASessionSavedWhileLoadingWinsOverTheStoredOne) {
    auto slow = std::make_shared<SlowCredentialStore>();
    slow->secrets.insert("access_token", "old");
    slow->delays = {40ms, 40ms};
    TokenStorage tokens(prefs_, slow);

    // Loading starts here and its first read is held for 40 ms, so the save below is called while
    // "old" is still on its way.
    auto loading = tokens.load();
    await(tokens.saveTokens("fresh", "r"));
    await(std::move(loading));
    // The late read must not replace what was saved in the meantime, or a new sign-in would be
    // lost to the previous session.
    EXPECT_EQ(tokens.accessToken(), "fresh");
}

TEST_F(TokenStorageTest, ChangesAreSignalled) {
    TokenStorage tokens(prefs_, vault_);
    int changes = 0;
    QObject::connect(&tokens, &TokenStorage::tokensChanged, [&] { ++changes; });
    await(tokens.saveTokens("a", "r"));
    await(tokens.clear());
    // The signal comes once per call and not once per token, although each call changes two.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace app
