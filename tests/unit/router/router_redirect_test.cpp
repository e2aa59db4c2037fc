/*
 * Tests redirects from a router-wide guard and from single routes, and loops among them. Guards
 * capture test locals by reference, so a test changes the session or a flag and then calls go or
 * refresh to have the guard asked again; the change alone notifies nobody. A redirect that keeps
 * returning to a place already visited ends on an error page with one failure signal.
 */
#include "router_fixture.h"

#include "engine/router/route_error_page.h"

#include <QSignalSpy>

#include <optional>

using router_fixture::RouterTest;

namespace {

// What the application's guard does, as a pure function of the session.
struct Session {
    bool signedIn = false;
    bool locked = false;
};

// An empty result lets the location stand. Being signed out is checked before being locked, so a
// session that is both is sent from "/lock" to "/login". Each target is accepted by the guard when
// asked again with the same session, which lets the redirects settle.
std::optional<QString> guard(const Session& session, const engine::RouteState& state) {
    const bool atLogin = state.path == "/login";
    const bool atLock = state.path == "/lock";
    // Returning "/login" while already there would be a redirect to itself and would not settle.
    if (!session.signedIn) return atLogin ? std::nullopt : std::optional<QString>("/login");
    if (session.locked) return atLock ? std::nullopt : std::optional<QString>("/lock");
    if (atLogin || atLock) return QString("/home");
    return std::nullopt;
}

using RedirectTest = RouterTest;

TEST_F(RedirectTest, GuardIsAppliedToEveryNavigationUntilStable) {
    Session session;
    // The initial location passes through the guard as well: the session is signed out, so "/im"
    // becomes "/login".
    auto router = makeRouter("/im", [&](const engine::RouteState& s) { return guard(session, s); });
    EXPECT_EQ(router->currentLocation(), "/login");

    session.signedIn = true;
    router->go("/login");  // guard -> /home, route redirect -> /im
    EXPECT_EQ(router->currentLocation(), "/im");
    EXPECT_EQ(shownPattern(*router), "/im");
    // The one build is from the start; the later go to "/login" was redirected before a page was
    // made.
    EXPECT_EQ(builds["/login"], 1) << "redirected locations build no page";
}

TEST_F(RedirectTest, RefreshEvaluatesTheGuardForTheCurrentLocation) {
    Session session{.signedIn = true};
    auto router = makeRouter("/im/chat/3", [&](const engine::RouteState& s) { return guard(session, s); });
    QSignalSpy changes(router.get(), &engine::Router::locationChanged);

    router->refresh();  // nothing changed
    EXPECT_EQ(changes.count(), 0);

    session.locked = true;
    router->refresh();
    EXPECT_EQ(router->currentLocation(), "/lock");

    session.locked = false;
    // At "/lock" the unlocked session gives "/home", whose own redirect leads to "/im". The chat
    // open before the lock is not restored.
    router->refresh();
    EXPECT_EQ(router->currentLocation(), "/im");

    session.signedIn = false;
    router->refresh();
    EXPECT_EQ(router->currentLocation(), "/login");
    // One signal each for "/lock", "/im" and "/login"; the refresh with nothing changed adds none.
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(2).at(0).toString(), "/login");
}

TEST_F(RedirectTest, RedirectLoopShowsAnErrorInsteadOfHanging) {
    // "/login" lies outside the loop, so the router starts normally and the failure comes from the
    // go below.
    auto router = makeRouter("/login", [](const engine::RouteState& s) -> std::optional<QString> {
        if (s.path == "/meeting") return QString("/profile");
        if (s.path == "/profile") return QString("/meeting");
        return std::nullopt;
    });
    QSignalSpy failures(router.get(), &engine::Router::navigationFailed);

    router->go("/meeting");

    auto* error = qobject_cast<engine::RouteErrorPage*>(router->currentPage());
    ASSERT_NE(error, nullptr);
    // The text lists the locations in the order tried and ends with the repeated one that closes
    // the loop.
    EXPECT_TRUE(error->text().contains("/meeting -> /profile -> /meeting")) << error->text().toStdString();
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(builds["/meeting"] + builds["/profile"], 0);
}

TEST_F(RedirectTest, RedirectLoopFoundOnRefreshIsReportedToo) {
    // Off while the router is built, so the first navigation succeeds. The refresh then runs from
    // "/login" to "/lock" and back.
    bool looping = false;
    auto router = makeRouter("/login", [&](const engine::RouteState& s) -> std::optional<QString> {
        if (!looping) return std::nullopt;
        return s.path == "/login" ? QString("/lock") : QString("/login");
    });
    QSignalSpy failures(router.get(), &engine::Router::navigationFailed);

    looping = true;
    router->refresh();

    EXPECT_EQ(failures.count(), 1);
    EXPECT_NE(qobject_cast<engine::RouteErrorPage*>(router->currentPage()), nullptr);
}

TEST_F(RedirectTest, RouteRedirectsSeeTheMatchedParametersAndTheExtra) {
    // Declared before the router, so the redirect's reference to it stays valid while the router
    // exists.
    engine::RouteState seen;
    std::vector<engine::RouteEntry> table{
        engine::Route{.path = "/old/:id",
                      .redirect =
                          [&](const engine::RouteState& s) {
                              seen = s;
                              // The target is made from the id alone, so "/old/9?x=1" becomes
                              // "/new/9" and the query is dropped.
                              return QString("/new/%1").arg(s.param("id"));
                          }},
        engine::Route{.path = "/new/:id", .builder = page()},
    };
    engine::Router router({.routes = std::move(table), .initialLocation = "/old/9?x=1"});

    EXPECT_EQ(router.currentLocation(), "/new/9");
    EXPECT_EQ(seen.param("id"), "9");
    EXPECT_EQ(seen.query.value("x"), "1");
}

}  // namespace
