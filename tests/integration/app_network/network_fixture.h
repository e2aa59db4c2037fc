#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "tests/server/test_server.h"

namespace app::testing {

// A test server with one user, and the client's stored session, refresher and shared HTTP client
// pointed at it.
class NetworkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores a fresh token pair for the user, as a sign-in would.
    testserver::TokenPair signIn();
    // Stores a pair whose access token the server no longer accepts but whose refresh token works.
    testserver::TokenPair signInWithExpiredAccess();

    testserver::TestServer server_;
    qint64 userId_ = 0;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::shared_ptr<engine::MemoryCredentialStore> vault_ =
        std::make_shared<engine::MemoryCredentialStore>();
    std::unique_ptr<ServerConfig> config_;
    std::unique_ptr<TokenStorage> tokens_;
    std::unique_ptr<TokenRefresher> refresher_;
    std::shared_ptr<HttpClient> dio_;
};

}  // namespace app::testing
