/*
 * Checks the credential stores in three ways. A parameterized contract runs the same tests against
 * the memory and the keychain store, the latter only when an environment variable asks for it. A
 * separate test switches the memory store off and on again. The last pair covers a missing session
 * bus: the first test starts this same program as a child process without the bus variables, and
 * the second does the actual checks inside that child. Store calls return results to wait for,
 * hence the await() around them.
 */
#include "engine/storage/keychain_credential_store.h"
#include "engine/storage/memory_credential_store.h"

#include "tests/support/await.h"
#include "tests/support/missing_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using engine::CredentialStore;
using engine::KeychainCredentialStore;
using engine::MemoryCredentialStore;
using testing_support::await;

// Only the exact value "1" switches these tests on; a variable that is unset, empty or holds
// another value leaves them off.
bool keychainTestsEnabled() { return qEnvironmentVariable("QUENLO_TEST_KEYCHAIN") == QLatin1String("1"); }

struct StoreKind {
    const char* name;
    // A function and not a finished store, so each test gets its own and nothing is created for a
    // back end whose tests do not run.
    std::function<std::unique_ptr<CredentialStore>()> make;
    bool needsSecretService;
};

// Found by GoogleTest through its name and argument type, so messages show the back end's name in
// place of the raw bytes of the struct.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

// Every back end must behave the same way towards its callers.
class CredentialStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam().needsSecretService && !keychainTestsEnabled()) {
            QUENLO_MISSING("a Secret Service (QUENLO_TEST_KEYCHAIN=1 inside dbus-run-session with "
                           "gnome-keyring-daemon --unlock --components=secrets)");
        }
        store_ = GetParam().make();
    }

    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and then no store was made.
        if (!store_) return;
        // A keychain outlives the process, so both keys are removed after every test. This also
        // works for keys never written, as removing a missing key succeeds.
        for (const QString& key : {kAccessToken, kPassword}) await(store_->remove(key));
    }

    const QString kAccessToken = QStringLiteral("access_token");
    const QString kPassword = QStringLiteral("remembered_password");
    std::unique_ptr<CredentialStore> store_;
};

TEST_P(CredentialStoreContract, MissingKeyReadsAsNoneWithoutAnError) {
    EXPECT_TRUE(await(store_->probe()));
    EXPECT_TRUE(store_->isAvailable());
    // A missing key gives no value and leaves lastError() empty, which lets a caller tell "nothing
    // stored" from "could not read".
    EXPECT_EQ(await(store_->read(kAccessToken)), std::nullopt);
    EXPECT_TRUE(store_->lastError().isEmpty()) << store_->lastError().toStdString();
}

TEST_P(CredentialStoreContract, SecretsAreWrittenReplacedAndRemovedPerKey) {
    // 4100 characters, so a store that cuts off long values would fail the comparison.
    const QString token = QStringLiteral("eyJ.") + QString(4096, QLatin1Char('x'));
    // Mixes quotes, a backslash, a line break, umlauts and a character that takes two QChar units,
    // so any loss in escaping or encoding on the way shows up.
    const QString password = QStringLiteral("p\u00e4ss w\u00f6rd \"'\\\n\U0001F511");

    ASSERT_TRUE(await(store_->write(kAccessToken, token))) << store_->lastError().toStdString();
    ASSERT_TRUE(await(store_->write(kPassword, password)));
    EXPECT_EQ(await(store_->read(kAccessToken)), token);
    EXPECT_EQ(await(store_->read(kPassword)), password);

    // Writing to an existing key replaces its value; the caller need not remove it first.
    ASSERT_TRUE(await(store_->write(kAccessToken, QStringLiteral("rotated"))));
    EXPECT_EQ(await(store_->read(kAccessToken)), QStringLiteral("rotated"));

    EXPECT_TRUE(await(store_->remove(kAccessToken)));
    EXPECT_EQ(await(store_->read(kAccessToken)), std::nullopt);
    // The other key is read again to show that removal touches only the key it is given.
    EXPECT_EQ(await(store_->read(kPassword)), password);
    EXPECT_TRUE(await(store_->remove(kAccessToken))) << "removing a missing key must succeed";
    EXPECT_TRUE(store_->lastError().isEmpty()) << store_->lastError().toStdString();
}

// Runs every contract test once per back end. The last argument builds the test name suffix from
// the parameter's name, so these names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Backends, CredentialStoreContract,
    ::testing::Values(StoreKind{"Memory", [] { return std::make_unique<MemoryCredentialStore>(); }, false},
                      StoreKind{"Keychain",
                                [] {
                                    // A fresh service per run keeps runs from seeing each other's secrets.
                                    return std::make_unique<KeychainCredentialStore>(
                                        QStringLiteral("quenlo-tests-") +
                                        QUuid::createUuid().toString(QUuid::WithoutBraces));
                                },
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryCredentialStore, UnavailableSwitchFailsEveryCallAndHidesStoredSecrets) {
    MemoryCredentialStore store;
    ASSERT_TRUE(await(store.write(QStringLiteral("k"), QStringLiteral("secret"))));

    // Hides the stored value without erasing it, as the read after switching back on shows.
    store.setAvailable(false);
    EXPECT_FALSE(store.isAvailable());
    EXPECT_FALSE(await(store.probe()));
    EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::nullopt);
    EXPECT_FALSE(store.lastError().isEmpty());
    // This write must fail without storing anything; otherwise the final read would return
    // "other".
    EXPECT_FALSE(await(store.write(QStringLiteral("k"), QStringLiteral("other"))));
    EXPECT_FALSE(await(store.remove(QStringLiteral("k"))));

    store.setAvailable(true);
    EXPECT_EQ(await(store.read(QStringLiteral("k"))), QStringLiteral("secret"));
    // The error left by the failed calls is cleared by the read that succeeded.
    EXPECT_TRUE(store.lastError().isEmpty());
}

// Marks the child process: the parent sets it in the child's environment, and the child's test
// runs only if it finds it.
constexpr char kNoBusChildVariable[] = "QUENLO_TEST_KEYCHAIN_WITHOUT_BUS_CHILD";

// The D-Bus connection is made once per process, so the case without a session bus runs in a child process
// started with the bus variables removed.
TEST(KeychainWithoutSessionBus, ReportsUnavailableQuicklyWithoutHanging) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the bus address alone would not do, because a session bus can also be found through
    // the runtime directory or through an X display.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QString::fromLatin1(kNoBusChildVariable), QStringLiteral("1"));
    // The display variables are gone too, so Qt needs a platform plugin that works without a
    // screen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess child;
    child.setProcessEnvironment(environment);
    // Joins error output to standard output, so the failure messages below show all that the child
    // printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KeychainWithoutSessionBusChild.*")});
    // Far above the child's own limits of about two seconds, so it is reached only by a real hang.
    // Leaving the test here destroys the QProcess, which kills the child.
    ASSERT_TRUE(child.waitForFinished(30'000)) << "the child hung";
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    // The exit code is also 0 when the test was skipped or the filter matched nothing, so the
    // summary line has to confirm that one test passed.
    EXPECT_THAT(output, ::testing::HasSubstr("[  PASSED  ] 1 test")) << output;
}

TEST(KeychainWithoutSessionBusChild, ProbeFailsFastAndLaterCallsFailAtOnce) {
    // In an ordinary run of the whole program a session bus may be present, and the expected
    // failures would not occur.
    if (!qEnvironmentVariableIsSet(kNoBusChildVariable)) GTEST_SKIP() << "runs only as the child of KeychainWithoutSessionBus";
    constexpr qint64 kQuickMs = 2000;
    constexpr qint64 kHeartbeatMs = 10;
    constexpr qint64 kLongestStallMs = 2000;  // a hang, not a slow machine

    // A timer that stops ticking would mean the calling thread was blocked.
    QElapsedTimer sinceBeat;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        // restart() returns the time since the previous tick and begins the next measurement in
        // the same call, so no time between ticks is lost.
        longestGap = std::max(longestGap, sinceBeat.restart());
    });
    // Started before the heartbeat, because restart() needs a timer that is already running.
    sinceBeat.start();
    heartbeat.start();

    KeychainCredentialStore store(QStringLiteral("quenlo-tests-no-bus"));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(await(store.probe()));
    EXPECT_LT(elapsed.elapsed(), kQuickMs);
    EXPECT_LT(longestGap, kLongestStallMs);
    EXPECT_FALSE(store.isAvailable()) << store.lastError().toStdString();
    EXPECT_FALSE(store.lastError().isEmpty());

    // Times the next three calls together: they share the 50 ms below, which leaves no room for
    // each to look for the bus again.
    elapsed.restart();
    EXPECT_FALSE(await(store.write(QStringLiteral("k"), QStringLiteral("secret"))));
    EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::nullopt);
    EXPECT_FALSE(await(store.remove(QStringLiteral("k"))));
    EXPECT_LT(elapsed.elapsed(), 50) << "the missing back end is remembered";
    EXPECT_FALSE(store.lastError().isEmpty());
}

}  // namespace
