/*
 * Exercises the router's page stacks through go, push, pushPage, pop and remove, with animations
 * off. Page pointers, build counts and locations show which pages are kept, which are built late
 * and which are deleted. Each push returns a task that completes when its page leaves, carrying
 * the result given to pop or remove, or null if there is none. Called from outside a builder,
 * navigation has taken effect when the call returns, so tests check it on the next line; deletion
 * still needs runDeferredDeletes.
 */
#include "router_fixture.h"

#include "engine/router/navigator_view.h"
#include "engine/router/route_error_page.h"
#include "tests/support/await.h"

#include <QPointer>
#include <optional>
#include <QSignalSpy>

using router_fixture::RouterTest;

namespace {

using NavigationTest = RouterTest;

TEST_F(NavigationTest, GoReplacesTheStackAndDeletesThePagesThatLeave) {
    auto router = makeRouter("/login");
    QPointer<QWidget> login = router->currentPage();

    router->go("/im/chat/1");
    QPointer<QWidget> chat = router->currentPage();
    // Found by the object name that the fixture's shell builder sets.
    QPointer<QWidget> shell = router->widget()->findChild<QWidget*>("shell");
    // Replaced pages are deleted with deleteLater, so the QPointer checks below mean nothing until
    // this has run.
    runDeferredDeletes();

    EXPECT_TRUE(login.isNull());
    EXPECT_EQ(shownPattern(*router), "/im/chat/:id");
    EXPECT_TRUE(router->canPop()) << "the conversation list is under the chat";
    EXPECT_EQ(builds["/im"], 0) << "pages under the top are built when first shown";

    router->go("/login");
    runDeferredDeletes();
    EXPECT_TRUE(chat.isNull());
    EXPECT_TRUE(shell.isNull()) << "the shell goes with its last root page";
    EXPECT_FALSE(router->canPop());
}

TEST_F(NavigationTest, GoKeepsPagesThatStayInTheStack) {
    auto router = makeRouter("/im");
    QWidget* list = router->currentPage();

    router->go("/im/chat/1");
    // The same pattern with another parameter is another page, so the chat builder runs twice. The
    // list lies under both chats and is reused, which is why its count stays at 1.
    router->go("/im/chat/2");
    router->go("/im");

    EXPECT_EQ(router->currentPage(), list);
    EXPECT_EQ(builds["/im"], 1);
    EXPECT_EQ(builds["/im/chat/:id"], 2);
}

TEST_F(NavigationTest, BranchesKeepTheirStacksWhileAnotherIsShown) {
    auto router = makeRouter("/im/chat/1");
    // Starting at a location inside the shell has already built the shell, which is what fills in
    // shellContext.
    ASSERT_NE(shellContext, nullptr);
    // Created after the router, so the branch chosen at start is not among the counted signals.
    QSignalSpy branchChanges(shellContext, &engine::ShellContext::currentIndexChanged);
    QWidget* chat = router->currentPage();

    shellContext->goBranch(1);  // never shown: its initial location
    EXPECT_EQ(router->currentLocation(), "/contact");
    router->go("/contact/person/u7");
    QWidget* person = router->currentPage();

    shellContext->goBranch(0);
    EXPECT_EQ(router->currentPage(), chat);
    EXPECT_EQ(router->currentLocation(), "/im/chat/1");

    // This page is already on top of branch 1, so going to it only switches the branch and shows
    // the existing widget.
    router->go("/contact/person/u7");
    EXPECT_EQ(router->currentPage(), person);

    // With the reset flag the branch drops its chat and returns to its first location instead of
    // where it was left.
    shellContext->goBranch(0, /*resetToInitial=*/true);
    EXPECT_EQ(router->currentLocation(), "/im");

    EXPECT_EQ(shellBuilds, 1);
    EXPECT_EQ(builds["/im/chat/:id"], 1);
    EXPECT_EQ(builds["/contact/person/:uid"], 1);
    // The branch goes 0 to 1, 1 to 0, 0 to 1 and 1 to 0, which makes four signals. The first go to
    // the person page happens inside branch 1 and adds none.
    ASSERT_EQ(branchChanges.count(), 4);
    EXPECT_EQ(branchChanges.at(0).at(0).toInt(), 1);
    EXPECT_EQ(shellContext->currentIndex(), 0);
}

TEST_F(NavigationTest, PushCompletesWithThePopResultAndDeletesThePage) {
    auto router = makeRouter("/im");
    auto result = router->push("/im/chat/5");
    QPointer<QWidget> chat = router->currentPage();
    EXPECT_EQ(router->currentLocation(), "/im/chat/5");
    EXPECT_TRUE(router->canPop());

    EXPECT_TRUE(router->pop(42));

    // The task is move-only, so it is handed over to await and cannot be used again here.
    EXPECT_EQ(testing_support::await(std::move(result)), QVariant(42));
    runDeferredDeletes();
    EXPECT_TRUE(chat.isNull());
    EXPECT_EQ(router->currentLocation(), "/im");
    EXPECT_FALSE(router->canPop());
    // The return value tells whether a page was popped; with a single page left nothing happens
    // and the caller gets false.
    EXPECT_FALSE(router->pop()) << "the last page stays";
}

TEST_F(NavigationTest, PushIntoAnotherBranchSwitchesToItAndBuildsOnlyThePushedPage) {
    auto router = makeRouter("/im");

    auto result = router->push("/contact/person/u1", QString("from-im"));

    EXPECT_EQ(shellContext->currentIndex(), 1);
    EXPECT_EQ(shownPattern(*router), "/contact/person/:uid");
    EXPECT_EQ(builds["/contact"], 0) << "the branch's own first page is still hidden";

    // Popping uncovers the branch's first page, and only now does its builder run.
    router->pop(true);
    EXPECT_EQ(shownPattern(*router), "/contact");
    EXPECT_EQ(testing_support::await(std::move(result)), QVariant(true));
}

TEST_F(NavigationTest, RootPagePushedOverTheShellCoversItAndKeepsItsState) {
    auto router = makeRouter("/im/chat/1");
    QWidget* chat = router->currentPage();

    auto call = router->push("/call");
    EXPECT_EQ(shownPattern(*router), "/call");
    EXPECT_EQ(router->currentLocation(), "/call");

    // A branch push while the call covers the shell waits under it, unbuilt.
    auto other = router->push("/im/chat/2");
    EXPECT_EQ(shownPattern(*router), "/call");
    // Still the one chat built at the start: chat/2 is in its branch's stack but has not been
    // shown.
    EXPECT_EQ(builds["/im/chat/:id"], 1);

    // The first pop takes the call off the root and uncovers chat/2, which is built at this point.
    // The second takes chat/2 off its branch and brings back the original chat widget.
    router->pop();
    EXPECT_EQ(router->currentLocation(), "/im/chat/2");
    router->pop();
    EXPECT_EQ(router->currentPage(), chat);
    // A pop without an argument completes the push with a null QVariant.
    EXPECT_TRUE(testing_support::await(std::move(call)).isNull());
    EXPECT_TRUE(testing_support::await(std::move(other)).isNull());
}

TEST_F(NavigationTest, ReplacedPushedPageCompletesWithNull) {
    auto router = makeRouter("/im");
    auto result = router->push("/im/chat/5");
    // Nobody pops the chat here, but whoever awaits its push must still be resumed, so replacing
    // the stack completes the task.
    router->go("/login");
    EXPECT_TRUE(testing_support::await(std::move(result)).isNull());
}

TEST_F(NavigationTest, PushPageShowsAnArbitraryWidgetAboveEverything) {
    auto router = makeRouter("/im");
    QPointer<QWidget> viewer = new QLabel("image");

    // The router takes charge of the widget: it was created without a parent and is deleted after
    // the pop.
    auto result = router->pushPage(viewer, engine::Transition::fade());
    EXPECT_EQ(router->currentPage(), viewer);
    EXPECT_EQ(router->currentLocation(), "/im") << "such pages have no location";

    router->pop(QString("saved"));
    EXPECT_EQ(testing_support::await(std::move(result)), QVariant(QString("saved")));
    runDeferredDeletes();
    EXPECT_TRUE(viewer.isNull());
}

// A page taken out wherever it lies: the pages above it stay, Back skips it, its push completes.
TEST_F(NavigationTest, RemoveTakesAPageOutWhereverItLies) {
    struct Case {
        const char* name;
        const char* under;  // a root page pushed over the removed one, or none
        bool inBranch;      // the removed page lies in the messages branch, not on the root
    };
    const Case cases[] = {
        {"root page on top", nullptr, false},
        {"root page under a root page", "/call", false},
        {"branch page on top", nullptr, true},
        {"branch page under a root page", "/call", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto router = makeRouter("/im");
        QWidget* base = router->currentPage();
        QPointer<QWidget> removed;
        // push places the chat in the messages branch, while pushPage places its widget on the
        // root, above the shell.
        QCoro::Task<QVariant> result = c.inBranch ? router->push("/im/chat/5") : router->pushPage(new QLabel("chat"));
        removed = router->currentPage();
        // Filled only when a page covers the removed one. The task lives to the end of the round
        // and is not awaited.
        std::optional<QCoro::Task<QVariant>> cover;
        if (c.under) cover.emplace(router->push(c.under));
        QWidget* top = router->currentPage();

        EXPECT_TRUE(router->remove(removed, 7));
        // Runs before the deferred deletes, so the pointer still names a widget; false means that
        // the widget is no longer in a stack.
        EXPECT_FALSE(router->remove(removed)) << "it is gone";
        // The value 7 given to remove reaches the pusher just as a pop result would.
        EXPECT_EQ(testing_support::await(std::move(result)), QVariant(7));
        runDeferredDeletes();
        EXPECT_TRUE(removed.isNull());
        if (c.under) {
            EXPECT_EQ(router->currentPage(), top) << "the page above stays on top";
            // Takes the cover away so that both kinds of case end on the same check: the page
            // below must be the original list.
            router->pop();
        }
        EXPECT_EQ(router->currentPage(), base) << "Back never returns to it";
        EXPECT_FALSE(router->canPop());
    }
}

TEST_F(NavigationTest, RemoveLeavesTheBottomPagesAndWhatIsNoPage) {
    auto router = makeRouter("/im");
    QWidget* base = router->currentPage();
    // A local object, so the router must refuse it without taking ownership or deleting it.
    QLabel stranger("not a page");
    EXPECT_FALSE(router->remove(base)) << "a branch keeps its first page";
    EXPECT_FALSE(router->remove(&stranger));
    EXPECT_FALSE(router->remove(nullptr));
    EXPECT_EQ(router->currentPage(), base);
}

TEST_F(NavigationTest, UnknownLocationShowsAnErrorPageNamingIt) {
    auto router = makeRouter("/im");
    QSignalSpy failures(router.get(), &engine::Router::navigationFailed);

    // The query contains markup characters to check that the location is kept as typed, both in
    // the error text and as current location.
    router->go("/nowhere/1?x=<b>");

    auto* error = qobject_cast<engine::RouteErrorPage*>(router->currentPage());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text().contains("/nowhere/1?x=<b>")) << error->text().toStdString();
    EXPECT_EQ(router->currentLocation(), "/nowhere/1?x=<b>");
    EXPECT_EQ(failures.count(), 1);

    // The error page is left like another page; a valid location brings the router back to normal.
    router->go("/im");
    EXPECT_EQ(shownPattern(*router), "/im");
}

TEST_F(NavigationTest, LocationChangedFollowsWhatIsShown) {
    auto router = makeRouter("/login");
    QSignalSpy changes(router.get(), &engine::Router::locationChanged);

    // "/home" redirects to "/im", and only the final location is signalled. The push and the pop
    // add one signal each, so three are expected in all.
    router->go("/home");
    router->go("/im");  // same location: no signal
    auto result = router->push("/im/chat/1");
    router->pop();

    QStringList seen;
    for (const auto& args : changes) seen << args.at(0).toString();
    EXPECT_EQ(seen, (QStringList{"/im", "/im/chat/1", "/im"}));
}

TEST_F(NavigationTest, NavigationFromInsideABuilderRunsAfterTheCurrentOne) {
    // The builder needs the router, but the router is made from the table that holds the builder.
    // The pointer is captured by reference and filled in before "/bounce" is visited; "/start"
    // does not use it.
    engine::Router* self = nullptr;
    std::vector<engine::RouteEntry> table{
        engine::Route{.path = "/start", .builder = page()},
        engine::Route{.path = "/bounce",
                      .builder =
                          [&](const engine::RouteState&) {
                              // The router is still in the middle of showing "/bounce". The new
                              // request has to wait until that is finished, or the bounce page
                              // would be put on top of "/done".
                              self->go("/done");
                              return new QLabel("bounce");
                          }},
        engine::Route{.path = "/done", .builder = page()},
    };
    engine::Router router({.routes = std::move(table), .initialLocation = "/start"});
    self = &router;

    router.go("/bounce");

    EXPECT_EQ(router.currentLocation(), "/done");
    auto* view = qobject_cast<engine::NavigatorView*>(router.widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentPage(), router.currentPage()) << "what is shown is what the router says";
    EXPECT_EQ(shownPattern(router), "/done");
}

TEST_F(NavigationTest, NavigatorKeyReachesTheRouterAndTheTopPage) {
    // Before a router is made with it the key is empty, and its accessors return null.
    EXPECT_EQ(key.router(), nullptr);
    EXPECT_EQ(key.currentPage(), nullptr);
    {
        // The router lives in an inner scope so that the key can be checked after its destruction.
        auto router = makeRouter("/im/chat/1");
        EXPECT_EQ(key.router(), router.get());
        EXPECT_EQ(key.currentPage(), router->currentPage());
        EXPECT_EQ(key.currentPage()->objectName(), "/im/chat/:id") << "the branch page, not the shell";

        auto call = router->push("/call");
        EXPECT_EQ(key.currentPage()->objectName(), "/call");
    }
    // The key outlives the router and must have been cleared, or it would hand out a dangling
    // pointer.
    EXPECT_EQ(key.router(), nullptr);
    EXPECT_EQ(key.currentPage(), nullptr);
}

}  // namespace
