/*
 * Provides the fixture for the router tests: a route table whose builders record what they build,
 * and a router set up over it. Pages from page() carry their route pattern as object name, so
 * shownPattern can tell which route is on top, while builds counts how often each builder ran. The
 * shell builder exposes its context so that tests can switch branches.
 */
#pragma once

#include "engine/router/navigator_key.h"
#include "engine/router/router.h"
#include "engine/router/shell_context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace router_fixture {

// The shape of the application's table: pages outside the shell, a shell of four branches with
// nested pages, and a redirecting alias.
class RouterTest : public ::testing::Test {
protected:
    // Set once before the suite's first router exists and not unset afterwards, so tests in the
    // same process that need animations must clear it themselves.
    static void SetUpTestSuite() { qputenv("QUENLO_NO_ANIMATIONS", "1"); }

    engine::PageBuilder page() {
        // The builder captures the fixture, so a router using it must not outlive the test object.
        return [this](const engine::RouteState& state) {
            ++builds[state.pattern];
            auto* label = new QLabel(state.location);
            // The pattern and not the location: "/im/chat/1" and "/im/chat/2" both give a page
            // named "/im/chat/:id".
            label->setObjectName(state.pattern);
            return label;
        };
    }

    engine::Route route(const QString& path, std::vector<engine::Route> children = {}) {
        return engine::Route{.path = path, .builder = page(), .routes = std::move(children)};
    }

    std::vector<engine::RouteEntry> routes() {
        engine::ShellRoute shell{
            .builder =
                [this](engine::ShellContext& context) {
                    ++shellBuilds;
                    // Not owned. It stays null until a shell is built and then refers to the one
                    // built last.
                    shellContext = &context;
                    auto* frame = new QWidget;
                    frame->setObjectName("shell");
                    (new QVBoxLayout(frame))->addWidget(context.view());
                    return frame;
                },
            .branches = {
                {.routes = {route("/im", {route("chat/:id")})}},
                {.routes = {route("/contact", {route("person/:uid")})}},
                {.routes = {route("/meeting")}},
                {.routes = {route("/profile")}},
            }};
        // "/home" has no builder and only redirects, so it can be visited but not shown.
        return {
            route("/login"),
            route("/lock"),
            engine::Route{.path = "/call", .builder = page(), .transition = engine::Transition::fade()},
            engine::Route{.path = "/home", .redirect = [](const engine::RouteState&) { return QString("/im"); }},
            shell,
        };
    }

    std::unique_ptr<engine::Router> makeRouter(const QString& initial, engine::RouteRedirect redirect = {}) {
        // The key is a fixture member, so it outlives a router held in a local variable of the
        // test body.
        return std::make_unique<engine::Router>(engine::RouterConfig{.routes = routes(),
                                                                     .initialLocation = initial,
                                                                     .redirect = std::move(redirect),
                                                                     .navigatorKey = &key});
    }

    static QString shownPattern(const engine::Router& router) {
        QWidget* page = router.currentPage();
        return page ? page->objectName() : QString();
    }

    // Pages are deleted with deleteLater().
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    engine::NavigatorKey key;
    // Asking for a pattern that was not built inserts it with 0, so tests can compare without
    // looking it up first.
    std::map<QString, int> builds;  // by route pattern
    int shellBuilds = 0;
    engine::ShellContext* shellContext = nullptr;
};

}  // namespace router_fixture
