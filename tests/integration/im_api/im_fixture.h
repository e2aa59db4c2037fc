#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <memory>
#include <optional>

#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "tests/server/test_server.h"

namespace app::testing {

// A test server with three users, the first signed in, and the client's shared HTTP client pointed
// at it.
class ImServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The last request of that method whose path below the API base is |routePath|.
    std::optional<testserver::RestRequest> lastRequest(const QString& method,
                                                       const QString& routePath) const;
    static QJsonObject jsonBody(const testserver::RestRequest& request);

    testserver::TestServer server_;
    qint64 alice_ = 0;
    qint64 bob_ = 0;
    qint64 carol_ = 0;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::unique_ptr<ServerConfig> config_;
    std::unique_ptr<TokenStorage> tokens_;
    std::unique_ptr<TokenRefresher> refresher_;
    std::shared_ptr<HttpClient> dio_;
};

}  // namespace app::testing
