/*
 * Drives a real, shown view through present and dismiss and checks which page is visible, whether
 * a transition is running and when a page is deleted. Each test starts with the first page already
 * presented without animation. The fixture clears the variable that turns animations off before
 * each test and puts an earlier value back afterwards, so a setting made elsewhere in the process
 * does not stop the fades tested here.
 */
#include "engine/router/navigator_view.h"

#include "tests/support/await.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

class NavigatorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedNoAnimations_ = qgetenv("QUENLO_NO_ANIMATIONS");
        // Kept apart from the value because qgetenv returns an empty array for an unset variable
        // and for an empty one.
        hadNoAnimations_ = qEnvironmentVariableIsSet("QUENLO_NO_ANIMATIONS");
        qunsetenv("QUENLO_NO_ANIMATIONS");
        view.resize(200, 100);
        view.show();
        view.present(first, engine::Transition::none());
    }
    void TearDown() override {
        if (hadNoAnimations_) qputenv("QUENLO_NO_ANIMATIONS", savedNoAnimations_);
    }

    engine::NavigatorView view;
    // QPointer turns null when its widget is destroyed, so a test can ask about deletion without
    // touching a dangling pointer.
    QPointer<QWidget> first = new QLabel("first");
    QPointer<QWidget> second = new QLabel("second");

private:
    QByteArray savedNoAnimations_;
    bool hadNoAnimations_ = false;
};

TEST_F(NavigatorViewTest, FadeInKeepsTheOldPageVisibleUntilItEnds) {
    view.present(second, engine::Transition::fade(30ms, 30ms));

    EXPECT_TRUE(view.isAnimating());
    EXPECT_TRUE(first->isVisible());
    EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(second->graphicsEffect()), nullptr);

    ASSERT_TRUE(testing_support::waitUntil([&] { return !view.isAnimating(); }));
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->graphicsEffect(), nullptr);
    EXPECT_EQ(second->geometry(), view.rect());
}

TEST_F(NavigatorViewTest, FadeOutDeletesTheLeavingPageAfterwards) {
    view.present(second, engine::Transition::none());
    view.dismiss(second, first, engine::Transition::fade(30ms, 30ms));

    EXPECT_TRUE(second->isVisible()) << "still fading out";
    EXPECT_EQ(view.currentPage(), first);
    ASSERT_TRUE(testing_support::waitUntil([&] { return second.isNull(); }));
    EXPECT_TRUE(first->isVisible());
}

TEST_F(NavigatorViewTest, NewNavigationFinishesARunningTransition) {
    // Ten-second phases cannot run out during the test, so only the next present call can have
    // ended this transition.
    view.present(second, engine::Transition::fade(10s, 10s));
    QPointer<QWidget> third = new QLabel("third");

    // The page in the braces is deleted by this call; second is not listed and is only hidden.
    view.present(third, engine::Transition::none(), {first});

    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(second->graphicsEffect(), nullptr);
    EXPECT_FALSE(second->isVisible());
    // No event loop runs in this test, so deferred deletes are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(NavigatorViewTest, NoAnimationWhenDisabledOrZeroLength) {
    view.present(second, engine::Transition::fade(0ms, 0ms));
    EXPECT_FALSE(view.isAnimating());

    // Set after the view was built and used, which covers a switch made while it is in service.
    qputenv("QUENLO_NO_ANIMATIONS", "1");
    view.dismiss(second, first, engine::Transition::fade());
    EXPECT_FALSE(view.isAnimating());
    EXPECT_FALSE(second->isVisible());
}

}  // namespace
