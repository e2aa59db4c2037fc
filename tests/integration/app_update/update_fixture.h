/*
 * Stands up an update server and the client objects that talk to it, so that a test can publish a
 * package and follow its download without running an installer or ending the process. SetUp stores
 * the server's address in the preferences, and the configuration, tokens, HTTP client, service and
 * manager are then built on one another. publish() loads the server and returns version info that
 * matches it. The manager reaches the outside through an environment of callbacks, which read
 * their settings from the fixture's members and leave their results there.
 */
#pragma once

#include <QFileInfo>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/update/update_download_manager.h"
#include "core/update/update_service.h"
#include "engine/async/next_signal.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "tests/server/test_server.h"
#include "tests/server/update_api.h"
#include "tests/support/await.h"

namespace app::testing {

// A test server that publishes updates, the client's shared HTTP client pointed at it, and a
// download manager of the test's own whose installer and process exit are recorded.
class UpdateFixture : public ::testing::Test {
protected:
    static constexpr int kRunningBuild = 86;

    // The order matters: the port is known only once the server listens, and the address has to be
    // in the preferences before the configuration is built on them.
    void SetUp() override {
        ASSERT_TRUE(server_.listen());
        ASSERT_TRUE(temp_.isValid());
        testing_support::await(
            prefs_->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
        config_ = std::make_unique<ServerConfig>(prefs_);
        tokens_ = std::make_unique<TokenStorage>(prefs_, vault_);
        refresher_ = std::make_unique<TokenRefresher>(*tokens_, *config_);
        dio_ = createDio(*config_, *tokens_, *refresher_);
        service_ = std::make_unique<UpdateService>(*dio_, kRunningBuild);
        manager_ = makeManager();
    }

    // The manager goes first because its callbacks use this fixture; the service goes before the
    // HTTP client it was given by reference.
    void TearDown() override {
        manager_.reset();
        service_.reset();
        dio_.reset();
    }

    std::unique_ptr<UpdateDownloadManager> makeManager() {
        return std::make_unique<UpdateDownloadManager>(makeEnvironment());
    }

    // The stall timeout and the temp folder are copied here, so a test that changes stallTimeout_
    // needs a new manager from makeManager(). serverBase_, installResult_ and installHold_ are
    // read at each call and may change later.
    UpdateDownloadManager::Environment makeEnvironment() {
        UpdateDownloadManager::Environment environment;
        environment.install = [this](QString path) -> QCoro::Task<WindowsUpdateResult> {
            installs_.push_back(path);
            // Read now, while the package is still there: it may be deleted once the install has
            // failed.
            installedBytes_ = readFile(path);
            const QString signaturePath = path + QStringLiteral(".sig");
            installedSignature_ = QFileInfo::exists(signaturePath) ? std::optional(readFile(signaturePath))
                                                                   : std::nullopt;
            // Copied before the wait, so that nothing after it touches the fixture, which may be
            // going away by then.
            const std::chrono::milliseconds hold = installHold_;
            const WindowsUpdateResult result = installResult_;
            // The hold ends early when the fixture goes, so that no install outlives its test.
            if (hold.count() > 0) co_await engine::nextSignal(installGate_.get(), &QObject::destroyed, hold);
            co_return result;
        };
        environment.exitProcess = [this] { ++exits_; };
        environment.serverBaseUrl = [this] { return serverBase_.isEmpty() ? config_->apiBaseUrl() : serverBase_; };
        environment.tempDir = temp_.path();
        environment.stallTimeout = stallTimeout_;
        environment.retryDelay = std::chrono::milliseconds(20);
        return environment;
    }

    // A package of |size| bytes sent in |chunks| pieces |intervalMs| apart, published as
    // |versionCode|.
    AppVersionInfo publish(int versionCode, qsizetype size = 64 * 1024, int chunks = 1,
                           int intervalMs = 0, bool force = false) {
        // The chunk size is rounded up so that the remainder does not become an extra piece: 10
        // bytes in 4 chunks gives (10 + 3) / 4 = 3, sent as 3, 3, 3 and 1. A single chunk is
        // passed as 0.
        testserver::UpdateApi::Package package;
        package.bytes = QByteArray(size, '\0');
        // The content depends on the version, so packages of two builds differ: build 87 starts
        // with 87, 118, 149, build 88 with 88, 119, 150.
        for (qsizetype i = 0; i < size; ++i) package.bytes[i] = char(i * 31 + versionCode);
        package.chunkSize = chunks > 1 ? int((size + chunks - 1) / chunks) : 0;
        package.chunkIntervalMs = intervalMs;
        server_.updateApi().setPackage(package);
        server_.updateApi().publish(versionCode, QStringLiteral("4.1.%1").arg(versionCode), force,
                                    QStringLiteral("修复了若干问题\n提升了稳定性"));
        AppVersionInfo info;
        info.versionName = QStringLiteral("4.1.%1").arg(versionCode);
        info.versionCode = versionCode;
        info.downloadUrl = server_.updateApi().packageUrl();
        info.fileSize = size;
        info.releaseNotes = QStringLiteral("修复了若干问题\n提升了稳定性");
        info.forceUpdate = force;
        return info;
    }

    // A file that cannot be opened reads as empty, just like one without content.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Hidden files are listed too, so that leftovers of a download cannot go unnoticed.
    QStringList tempEntries() const {
        return QDir(temp_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    testserver::TestServer server_;
    QTemporaryDir temp_;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::shared_ptr<engine::MemoryCredentialStore> vault_ =
        std::make_shared<engine::MemoryCredentialStore>();
    std::unique_ptr<ServerConfig> config_;
    std::unique_ptr<TokenStorage> tokens_;
    std::unique_ptr<TokenRefresher> refresher_;
    std::shared_ptr<HttpClient> dio_;
    std::unique_ptr<UpdateService> service_;
    std::unique_ptr<UpdateDownloadManager> manager_;

    QString serverBase_;  // empty: the configured server's
    std::chrono::milliseconds stallTimeout_ = UpdateDownloadManager::kStallTimeout;
    WindowsUpdateResult installResult_{false, QStringLiteral("package rejected")};
    std::chrono::milliseconds installHold_{0};
    std::unique_ptr<QObject> installGate_ = std::make_unique<QObject>();
    std::vector<QString> installs_;
    QByteArray installedBytes_;
    // The signature file beside the package when the installer ran; none when there was none.
    std::optional<QByteArray> installedSignature_;
    int exits_ = 0;
};

}  // namespace app::testing
