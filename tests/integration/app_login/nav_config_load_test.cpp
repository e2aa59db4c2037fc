#include "tests/integration/app_login/app_login_fixture.h"

#include <QJsonObject>

#include "core/shell/bottom_bar.h"
#include "core/shell/main_shell.h"

namespace app::login_testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

constexpr auto kPublicConfigs = "/configs/public";

// The server's navigation switches, fetched once the shell is up.
class NavConfigLoadTest : public AppLoginTest {
protected:
    // Waits for the shell only: it may move on from "/im" at once.
    void signIn() {
        router();
        signInByClicks();
        ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    }
    const NavConfig& navConfig() { return container().readState(navConfigProvider); }
    int configRequests() const { return server_->requestCount("GET", kPublicConfigs); }
    MainShell* shell() { return window_->findChild<MainShell*>(); }
};

TEST_F(NavConfigLoadTest, AServerWithoutTheKeysEnablesBothSections) {
    signIn();
    ASSERT_TRUE(waitUntil([&] { return navConfig().loaded; }));
    EXPECT_TRUE(navConfig().imEnabled);
    EXPECT_TRUE(navConfig().contactEnabled);
    EXPECT_EQ(configRequests(), 1);

    // Loaded once per run: neither a second load nor a new sign-in asks again.
    await(container().read(navConfigProvider).load());
    await(container().read(authProvider).logout());
    ASSERT_TRUE(reaches("/login"));
    signInByClicks();
    ASSERT_TRUE(reaches("/im"));
    QCoreApplication::processEvents();
    EXPECT_EQ(configRequests(), 1);
}

TEST_F(NavConfigLoadTest, DisabledMessagesMoveTheShellAndHome) {
    server_->setPublicConfig(QJsonObject{{"nav.im_enabled", "0"}, {"nav.contact_enabled", true}});
    signIn();
    // Sign-in goes to "/im"; the shell then moves to the first visible branch.
    ASSERT_TRUE(reaches("/contact"));
    EXPECT_FALSE(navConfig().imEnabled);
    std::vector<int> branches;
    for (const auto& entry : shell()->bottomBar()->entries()) branches.push_back(entry.branchIndex);
    EXPECT_EQ(branches, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(goAndSee("/home"), "/meeting");
}

TEST_F(NavConfigLoadTest, DisabledContactsLeaveMessagesAndMeetings) {
    server_->setPublicConfig(QJsonObject{{"nav.im_enabled", 1}, {"nav.contact_enabled", false}});
    signIn();
    ASSERT_TRUE(waitUntil([&] { return navConfig().loaded; }));
    EXPECT_TRUE(navConfig().imEnabled);
    EXPECT_FALSE(navConfig().contactEnabled);
    EXPECT_EQ(shell()->bottomBar()->entries().size(), 3u);
    EXPECT_EQ(at(), "/im");
}

TEST_F(NavConfigLoadTest, AFailedFetchLeavesEverythingOnAndTriesAgain) {
    server_->script("GET", kPublicConfigs, Script::status(500).withTimes(1));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return configRequests() == 1; }));
    // The refused reply has reached the client only once its fetch has ended.
    ASSERT_TRUE(waitUntil([&] { return !container().read(navConfigProvider).isLoading(); }));
    EXPECT_FALSE(navConfig().loaded);
    EXPECT_TRUE(navConfig().imEnabled);

    server_->setPublicConfig(QJsonObject{{"nav.contact_enabled", "false"}});
    await(container().read(navConfigProvider).load());
    EXPECT_TRUE(navConfig().loaded);
    EXPECT_FALSE(navConfig().contactEnabled);
    EXPECT_EQ(configRequests(), 2);
}

TEST_F(NavConfigLoadTest, ANonZeroCodeCountsAsAConfigurationWithoutKeys) {
    server_->setPublicConfig(QJsonObject{{"nav.im_enabled", "0"}});
    server_->script("GET", kPublicConfigs, Script::reply(40001, "nope"));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return navConfig().loaded; }));
    EXPECT_TRUE(navConfig().imEnabled);
}

}  // namespace
}  // namespace app::login_testing
