/*
 * Checks how a location string becomes a match: route pattern, decoded parameters, query,
 * cleaned-up location and shell branch. A small table of nested routes feeds a parameterised suite
 * in which each case pairs a location with the expected match. A separate test looks at the chain
 * that leads from the outer route to the leaf.
 */
#include "engine/router/route_matcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Params = QMap<QString, QString>;

std::vector<engine::RouteEntry> table() {
    // These tests look only at match results and show no page, so a builder returning null is
    // enough.
    auto page = [](const engine::RouteState&) -> QWidget* { return nullptr; };
    using engine::Route;
    // Order matters: with "/items/:id" first, "/items/new" could match it with id "new". Child
    // paths are relative, so "edit" below "/items/:id" has the full pattern "/items/:id/edit".
    return {
        Route{.path = "/login", .builder = page},
        Route{.path = "/items/new", .builder = page},
        Route{.path = "/items/:id", .builder = page, .routes = {Route{.path = "edit", .builder = page}}},
        engine::ShellRoute{.branches = {
                               {.routes = {Route{.path = "/im",
                                                 .builder = page,
                                                 .routes = {Route{.path = "chat/:id", .builder = page}}}}},
                               {.routes = {Route{.path = "/contact/:org/person/:uid", .builder = page}}},
                           }},
    };
}

struct MatchCase {
    const char* location;
    const char* pattern;  // empty: no match
    Params params{};
    Params query{};
    const char* normalised = "";  // expected RouteState::location when it differs from |location|
    // Position of the shell branch holding the route: 0 for "/im", 1 for "/contact", and -1 for
    // routes outside the shell.
    int branch = -1;
};

class RouteMatcherTableTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RouteMatcherTableTest, Matches) {
    // A named local declared first, so the table outlives both the matcher and the match.
    const auto entries = table();
    const engine::RouteMatcher matcher(entries);
    const MatchCase& c = GetParam();

    const auto match = matcher.match(QString::fromUtf8(c.location));

    if (QString(c.pattern).isEmpty()) {
        // The streamed message is evaluated only when the check fails, so an empty match is not
        // dereferenced.
        EXPECT_FALSE(match.has_value()) << "matched " << match->state.pattern.toStdString();
        return;
    }
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->state.pattern, c.pattern);
    EXPECT_EQ(match->state.params, c.params);
    EXPECT_EQ(match->state.query, c.query);
    // An empty normalised field means the location must come back unchanged. "//im//chat/5/" has
    // one: repeated and trailing slashes go, which leaves "/im/chat/5".
    EXPECT_EQ(match->state.location, QString(c.normalised).isEmpty() ? QString(c.location) : QString(c.normalised));
    EXPECT_EQ(match->branch, c.branch);
    EXPECT_EQ(match->leaf().path, match->chain.back().route->path);
}

// Splitting comes before decoding: "%2F" stays inside its segment and gives id "a b/c", and "%26x"
// gives q the value "&x" and starts no new pair. The location keeps its escapes and query but
// loses a fragment.
INSTANTIATE_TEST_SUITE_P(
    Locations, RouteMatcherTableTest,
    ::testing::Values(
        MatchCase{"/login", "/login"},
        MatchCase{"/Login", ""},  // case-sensitive
        MatchCase{"/login/extra", ""},
        MatchCase{"/nowhere", ""},
        MatchCase{"/", ""},
        MatchCase{"/items/new", "/items/new"},  // declared before /items/:id
        MatchCase{"/items/7", "/items/:id", {{"id", "7"}}},
        MatchCase{"/items/7/edit", "/items/:id/edit", {{"id", "7"}}},
        MatchCase{"/items", ""},  // a parameter needs a segment
        MatchCase{"/im", "/im", {}, {}, "", 0},
        MatchCase{"im/", "/im", {}, {}, "/im", 0},
        MatchCase{"//im//chat/5/", "/im/chat/:id", {{"id", "5"}}, {}, "/im/chat/5", 0},
        MatchCase{"/im/chat/a%20b%2Fc?focus=7&q=%26x", "/im/chat/:id", {{"id", "a b/c"}}, {{"focus", "7"}, {"q", "&x"}},
                  "", 0},
        MatchCase{"/im/chat/5#anchor", "/im/chat/:id", {{"id", "5"}}, {}, "/im/chat/5", 0},
        MatchCase{"/contact/acme/person/u1", "/contact/:org/person/:uid", {{"org", "acme"}, {"uid", "u1"}}, {}, "", 1}));

TEST(RouteMatcherTest, OuterRoutesOfAMatchCarryTheirOwnPartOfThePath) {
    const auto entries = table();
    const engine::RouteMatcher matcher(entries);

    const auto match = matcher.match("/items/7/edit?tab=2", QVariant(5));

    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(match->chain.size(), 2u);
    // The outer entry stops at its own segments and leaves out the query, which appears only in
    // the leaf's location.
    EXPECT_EQ(match->chain[0].state.location, "/items/7");
    EXPECT_EQ(match->chain[0].state.params, (Params{{"id", "7"}}));
    EXPECT_EQ(match->chain[1].state.location, "/items/7/edit?tab=2");
    EXPECT_EQ(match->state.extra, QVariant(5));
}

}  // namespace
