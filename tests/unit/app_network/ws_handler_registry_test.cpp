/*
 * Checks how the registry hands an event to the handlers added under its name and to those added
 * under "*". The tests register small recording callbacks, dispatch events synchronously and
 * compare the fixture's call log, so order and repetition are checked together. Several handlers
 * alter the registry or throw while a dispatch is running, which pins down what one event's run
 * may be affected by.
 */
#include "core/network/ws_handler_registry.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace app {
namespace {

class WsHandlerRegistryTest : public ::testing::Test {
protected:
    // The returned handler appends to the fixture's log through this, so it may only run while the
    // fixture is alive.
    WsHandler record(const QString& name) {
        return [this, name](const QJsonObject&) { calls << name; };
    }

    WsHandlerRegistry registry_;
    QStringList calls;
};

TEST_F(WsHandlerRegistryTest, CallsNamedHandlersInOrderThenTheCatchAllOnes) {
    registry_.add("*", record("any1"));
    registry_.add("message.new", record("a"));
    registry_.add("message.new", record("b"));
    registry_.add("other", record("other"));
    registry_.add("*", record("any2"));

    // The "*" handler any1 was added first, yet it is expected after a and b: named handlers run
    // before catch-all ones, each group in order of adding.
    registry_.dispatch("message.new", {});
    EXPECT_EQ(calls, QStringList({"a", "b", "any1", "any2"}));
}

TEST_F(WsHandlerRegistryTest, CatchAllHandlersGetTheEventNameMergedWithTheData) {
    QJsonObject named;
    QJsonObject caught;
    registry_.add("x", [&](const QJsonObject& d) { named = d; });
    registry_.add("*", [&](const QJsonObject& d) { caught = d; });

    registry_.dispatch("x", QJsonObject{{"id", 3}});
    EXPECT_EQ(named, (QJsonObject{{"id", 3}}));
    EXPECT_EQ(caught, (QJsonObject{{"event", "x"}, {"id", 3}}));

    // An "event" entry of the data replaces the name.
    registry_.dispatch("x", QJsonObject{{"event", "inner"}});
    EXPECT_EQ(caught, (QJsonObject{{"event", "inner"}}));
}

TEST_F(WsHandlerRegistryTest, AHandlerThatRemovesItselfRunsOnceAndChangesOnlyLaterEvents) {
    WsHandlerId self;
    // The handler captures self by reference because its id exists only once add has returned;
    // dispatch must come after that assignment.
    self = registry_.add("*", [&](const QJsonObject& d) {
        calls << "self:" + d.value("event").toString();
        registry_.remove("*", self);
    });
    registry_.add("*", record("after"));

    registry_.dispatch("first", {});
    registry_.dispatch("second", {});
    EXPECT_EQ(calls, QStringList({"self:first", "after", "after"}));
}

TEST_F(WsHandlerRegistryTest, RemovalsAndAdditionsDuringDispatchWaitForTheNextEvent) {
    WsHandlerId second;
    registry_.add("e", [&](const QJsonObject&) {
        calls << "first";
        registry_.remove("e", second);
        registry_.add("e", record("added"));
    });
    // Assigned after the first handler was added, but before dispatch, when that handler reads it
    // by reference.
    second = registry_.add("e", record("second"));

    registry_.dispatch("e", {});
    EXPECT_EQ(calls, QStringList({"first", "second"}));
    calls.clear();
    registry_.dispatch("e", {});
    EXPECT_EQ(calls, QStringList({"first", "added"}));
}

TEST_F(WsHandlerRegistryTest, AThrowingHandlerDoesNotStopTheOthers) {
    registry_.add("e", [](const QJsonObject&) { throw std::runtime_error("boom"); });
    registry_.add("e", record("named"));
    // Throws an int, so a registry that caught only std::exception would fail here.
    registry_.add("*", [](const QJsonObject&) { throw 42; });
    registry_.add("*", record("any"));

    EXPECT_NO_THROW(registry_.dispatch("e", {}));
    EXPECT_EQ(calls, QStringList({"named", "any"}));
}

TEST_F(WsHandlerRegistryTest, HandlersAreToldApartByIdentity) {
    const WsHandlerId one = registry_.add("e", record("h"));
    const WsHandlerId two = registry_.add("e", record("h"));
    // Adding by an existing id leaves the count at 2, whereas the equal-looking handlers one and
    // two count separately.
    registry_.add("e", one);  // already there: still one registration
    EXPECT_EQ(registry_.count("e"), 2);

    registry_.remove("e", one);
    registry_.dispatch("e", {});
    EXPECT_EQ(calls, QStringList({"h"}));
    EXPECT_EQ(registry_.count("e"), 1);

    registry_.remove("other", two);  // not registered there: nothing happens
    registry_.remove("e", two);
    EXPECT_EQ(registry_.count("e"), 0);
}

}  // namespace
}  // namespace app
