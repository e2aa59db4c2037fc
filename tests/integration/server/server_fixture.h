#pragma once

#include "api_client.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

namespace server_tests {

// A demo-data server on a free port and a client pointed at it.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server.loadDemoData();
        ASSERT_TRUE(server.listen());
        api.setBaseUrl(server.baseUrl());
    }

    qint64 idOf(const QString& username) const { return server.userId(username).value_or(0); }
    QString tokenFor(const QString& username) {
        return server.issueTokens(idOf(username)).accessToken;
    }
    void signInAs(const QString& username) { api.setToken(tokenFor(username)); }

    testserver::TestServer server;
    ApiClient api;
};

}  // namespace server_tests
