/*
 * Runs the built host program as a child process against an in-process test server and checks what
 * a restart does with a session kept in the keychain. The session is first made in the test
 * process itself, through the same preference file and credential store the child will open, and
 * the request log is then cleared so that later counts belong to the child. The child's merged
 * console output gathers in one string that is searched for log lines. The order is sign in,
 * start, check, stop; stopping also waits for the server to drop the WebSocket, so that the next
 * start begins without a connection.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/network/ws_client.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/state/provider_container.h"
#include "engine/storage/keychain_credential_store.h"
#include "engine/storage/preference_store.h"
#include "features/auth/providers/auth_notifier.h"
#include "tests/server/demo_data.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// Where the application keeps its secrets; shared by every process of the session bus.
const QString kCredentialService = QStringLiteral("Tavrin");

// Only the exact value 1 turns these tests on; an unset variable or another value counts as no
// keychain.
bool keychainAvailable() {
    return qEnvironmentVariable("QUENLO_TEST_KEYCHAIN") == QLatin1String("1");
}

// The built host program against the in-memory server, in a home folder of its own, with the
// session kept in the Secret Service of the test run's private session bus.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keychainAvailable()) {
            QUENLO_MISSING("a Secret Service (QUENLO_TEST_KEYCHAIN=1 inside dbus-run-session)");
        }
        quenlo_ = qEnvironmentVariable("QUENLO_BUILD_DIR") + QStringLiteral("/quenlo");
        ASSERT_TRUE(QFile::exists(quenlo_)) << quenlo_.toStdString();
        ASSERT_TRUE(home_.isValid());
        // Other processes of this run keep their own entries under the same service.
        ASSERT_TRUE(keychainLock_.tryLock(60'000));

        server_ = std::make_unique<testserver::TestServer>();
        ASSERT_TRUE(server_->listen());
        server_->loadDemoData();
        // Has to follow loadDemoData(), which supplies the user; the id is the key for the
        // WebSocket counts below.
        aliceId_ = *server_->userId(QString::fromLatin1(testserver::DemoData::kMainUsername));

        credentials_ = std::make_shared<engine::KeychainCredentialStore>(kCredentialService);
        ASSERT_TRUE(await(credentials_->probe())) << credentials_->lastError().toStdString();
    }

    // Runs even when SetUp() stopped early, so app_ and credentials_ may still be null here;
    // stopApp() and the check below allow for that.
    void TearDown() override {
        stopApp();
        if (credentials_) {
            // The keychain lies outside the temporary home and would keep these entries after the
            // test. They are removed while the lock is still held, since the lock is a member that
            // goes only with the fixture.
            await(credentials_->remove(QString::fromLatin1(TokenStorage::kAccessTokenKey)));
            await(credentials_->remove(QString::fromLatin1(TokenStorage::kRefreshTokenKey)));
        }
        I18n::instance().reset();
    }

    QString dataHome() const { return home_.filePath("data"); }
    // Where the application's preference store lies under that home.
    QString prefsPath() const { return dataHome() + QStringLiteral("/Tavrin/Tavrin/preferences.json"); }

    // Signs in the way the sign-in screen does, in this process, over the application's stores.
    void signInOnce() {
        auto prefs = await(engine::PreferenceStore::open(prefsPath()));
        ServerConfig::init(prefs);
        await(ServerConfig::instance().setHost(server_->hostWithPort()));
        LockStorage::init(prefs);
        I18n& i18n = I18n::instance();
        i18n.reset();
        i18n.setBuiltinPackDir(qEnvironmentVariable("QUENLO_SOURCE_DIR") + "/app/assets/i18n");
        i18n.setSupportDir(home_.filePath("support"));
        await(i18n.init(prefs, QStringLiteral("zh-CN")));

        auto tokens = std::make_shared<TokenStorage>(prefs, credentials_);
        await(tokens->load());
        {
            // Lives in its own block so that the container, and the providers it holds, are
            // destroyed before the wait for the WebSocket below.
            engine::ProviderContainer container({tokenStorageProvider.overrideWithValue(tokens)});
            const QString user = QString::fromLatin1(testserver::DemoData::kMainUsername);
            const QString password = QString::fromLatin1(testserver::DemoData::kDemoPassword);
            ASSERT_TRUE(await(container.read(authProvider).login(user, password)));
            ASSERT_TRUE(tokens->isPersistent());
        }
        // The child process opens the same file, so the writes have to reach the disk before it
        // starts.
        await(prefs->waitForPendingWrites());
        // A connection left over from this process would be counted as the child's, and
        // expectSessionResumed() expects exactly one.
        ASSERT_TRUE(waitUntil([&] { return server_->wsConnectionCount(aliceId_) == 0; }));
        const auto stored = await(credentials_->read(QString::fromLatin1(TokenStorage::kAccessTokenKey)));
        ASSERT_TRUE(stored && !stored->isEmpty());
        // Drops this process's own login and profile requests; the checks for zero logins and for
        // one profile request per run depend on it.
        server_->clearRequests();
    }

    // An ASSERT in a helper leaves only the helper, which is why the tests ask HasFatalFailure()
    // after calling this or signInOnce().
    void startApp() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        // Must be the folder prefsPath() is built on, or the child would not find the preferences
        // written by signInOnce(). The rest of the environment is inherited, including the address
        // of the session bus.
        env.insert("XDG_DATA_HOME", dataHome());
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("XDG_CACHE_HOME", home_.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUENLO_NO_ANIMATIONS", "1");
        env.remove("APPDATA");
        app_ = std::make_unique<QProcess>();
        app_->setProcessEnvironment(env);
        app_->setProcessChannelMode(QProcess::MergedChannels);
        app_->start(quenlo_, {});
        ASSERT_TRUE(app_->waitForStarted(10'000));
    }

    // Asks the program to end and kills it only if it is still running after ten seconds. A second
    // call returns at once because app_ is reset, so TearDown() can follow a test that stopped the
    // program itself.
    void stopApp() {
        if (!app_) return;
        if (app_->state() != QProcess::NotRunning) {
            app_->terminate();
            waitUntil([&] { return app_->state() == QProcess::NotRunning; }, 10s);
            if (app_->state() != QProcess::NotRunning) app_->kill();
            app_->waitForFinished(5000);
        }
        // Takes over the last lines before the process object and its read buffer are destroyed.
        output_ += QString::fromUtf8(app_->readAll());
        app_.reset();
        waitUntil([&] { return server_->wsConnectionCount(aliceId_) == 0; }, 5s);
    }

    // The application has loaded the profile and holds the WebSocket, with no new sign-in.
    void expectSessionResumed(int run) {
        // The log is not cleared between runs, so run 2 waits for a total of two profile requests.
        // The wait accepts more than that; the exact comparison further down then catches a
        // surplus request.
        const bool resumed = waitUntil(
            [&] {
                return server_->requestCount("GET", "/auth/profile") >= run &&
                       server_->wsConnectionCount(aliceId_) == 1;
            },
            20s);
        const QString seen = output_ + QString::fromUtf8(app_->readAll());
        output_ = seen;
        EXPECT_TRUE(resumed) << "run " << run << ":\n" << seen.toStdString();
        EXPECT_EQ(server_->requestCount("POST", "/auth/login"), 0) << "run " << run;
        EXPECT_EQ(server_->requestCount("GET", "/auth/profile"), run) << "run " << run;
        EXPECT_TRUE(seen.contains("[Main] start arguments:")) << seen.toStdString();
        // The stored session decided the first window before anything was asked of the server.
        const qsizetype shown = seen.indexOf("[Main] main window shown after");
        EXPECT_GE(shown, 0) << seen.toStdString();
        if (shown >= 0) RecordProperty("firstWindow" + std::to_string(run), seen.mid(shown).section('\n', 0, 0).toStdString());
        EXPECT_FALSE(seen.contains("Unhandled error")) << seen.toStdString();
    }

    QTemporaryDir home_;
    // A fixed name in the system's temporary folder, so that separate test processes contend for
    // the same lock.
    QLockFile keychainLock_{QDir::temp().filePath(QStringLiteral("quenlo_keychain_tavrin.lock"))};
    QString quenlo_;
    std::unique_ptr<testserver::TestServer> server_;
    qint64 aliceId_ = 0;
    std::shared_ptr<engine::KeychainCredentialStore> credentials_;
    std::unique_ptr<QProcess> app_;
    QString output_;
};

TEST_F(RestartTest, AKeptSessionLoadsTheProfileAndConnectsWithoutSigningInAgain) {
    signInOnce();
    if (HasFatalFailure()) return;

    // The second round shows that a run of the program leaves the stored session usable for the
    // next.
    for (int run = 1; run <= 2; ++run) {
        startApp();
        if (HasFatalFailure()) return;
        expectSessionResumed(run);
        stopApp();
    }
}

TEST_F(RestartTest, AKeptSessionWithoutAServerAddressOpensTheSignIn) {
    signInOnce();
    if (HasFatalFailure()) return;
    // The preference file lost its server address (discarded, or edited): the keychain still
    // holds the tokens.
    {
        auto prefs = await(engine::PreferenceStore::open(prefsPath()));
        await(prefs->remove(QLatin1String(ServerConfig::kHostKey)));
        await(prefs->waitForPendingWrites());
    }

    startApp();
    if (HasFatalFailure()) return;
    // Either window ends the wait, so a wrong choice fails on its own check below instead of by
    // running out the twenty seconds.
    const bool shown = waitUntil(
        [&] {
            output_ += QString::fromUtf8(app_->readAll());
            return output_.contains("[Main] sign-in window shown after") ||
                   output_.contains("[Main] main window shown after");
        },
        20s);
    ASSERT_TRUE(shown) << output_.toStdString();
    EXPECT_TRUE(output_.contains("[Main] sign-in window shown after")) << output_.toStdString();
    stopApp();
}

}  // namespace
}  // namespace app
