/*
 * Tests how Qt objects follow providers. engine::watch() ties a callback to an owner object,
 * ProviderScope finds the container for a widget by going up its parents, and ConsumerWidget joins
 * the two so that a screen needs no container passed in. The tests destroy owners, screens and
 * containers in different orders and check that callbacks stop and that no destroyed container is
 * handed out. Creating widgets requires a running QApplication.
 */
#include "state_fixtures.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace state_fixtures;

namespace widget_binding_test {

// The provider is only a description. The notifier lives in the container that reads it, so tests
// sharing this constant do not share state.
const engine::Provider<CounterNotifier> counterProvider{[](engine::Ref&) { return std::make_shared<CounterNotifier>(); }};
// With autoDispose the instance goes once nobody watches it, but that check is queued and runs in
// a later event loop turn.
const engine::Provider<CounterNotifier> screenStateProvider{
    [](engine::Ref&) { return std::make_shared<CounterNotifier>(); }, {.name = "screenState", .autoDispose = true}};

// A screen in the style the application uses.
class CounterScreen : public engine::ConsumerWidget {
public:
    // Does not watch anything yet: the container is found through the parents, and these may be
    // set only after construction.
    explicit CounterScreen(QWidget* parent = nullptr) : ConsumerWidget(parent), label_(new QLabel(this)) {}

    void bind() {
        // watch() returns the current state, which is drawn at once, and the callback draws each
        // later one. Without the outer render the label would stay blank until the first change.
        render(watch(counterProvider, [this](const Counter& next) { render(next); }));
    }
    QString text() const { return label_->text(); }

private:
    void render(const Counter& state) { label_->setText(QString::number(state.value)); }
    QLabel* label_;
};

TEST(WatchTest, CallsBackUntilTheOwnerIsDestroyed) {
    engine::ProviderContainer container;
    std::vector<std::pair<int, int>> seen;
    // A bare pointer, so that the test can end the owner's life between two changes.
    auto* owner = new QObject;
    const Counter& initial = engine::watch(container, counterProvider, owner, [&](const Counter& prev, const Counter& next) {
        seen.emplace_back(prev.value, next.value);
    });
    EXPECT_EQ(initial.value, 0);

    container.read(counterProvider).set(1);
    delete owner;
    // The notifier lives on in the container and does change to 2; only the callback went with its
    // owner.
    container.read(counterProvider).set(2);

    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(WatchTest, ScreenReplacedByAnotherWatchingTheSameProviderKeepsTheInstance) {
    engine::ProviderContainer container;
    auto* oldScreen = new QWidget;
    engine::watch(container, screenStateProvider, oldScreen, [](const Counter&) {});
    // Marks this instance, as a newly built one would start at 0.
    container.read(screenStateProvider).set(9);

    delete oldScreen;
    auto newScreen = std::make_unique<QWidget>();
    // Watches before the event loop has turned, so the queued check finds a watcher again and
    // keeps the instance. A turn between the delete and this line would let it go, and the state
    // would be 0.
    const Counter& state = engine::watch(container, screenStateProvider, newScreen.get(), [](const Counter&) {});
    nextTurn();

    EXPECT_EQ(state.value, 9);
    EXPECT_EQ(container.readState(screenStateProvider).value, 9);

    newScreen.reset();
    // The last watcher is gone, and this turn runs the check that drops the instance.
    nextTurn();
    EXPECT_FALSE(container.exists(screenStateProvider)) << "no screen left";
}

TEST(ProviderScopeTest, WidgetsFindTheContainerOfTheirNearestScopeElseTheRoot) {
    // Held by pointer so that it can be destroyed while the test goes on.
    auto rootContainer = std::make_unique<engine::ProviderContainer>();
    engine::ProviderContainer windowContainer;
    engine::ProviderScope::setRoot(rootContainer.get());

    QWidget window;
    engine::ProviderScope::attach(&window, &windowContainer);
    auto* page = new QWidget(&window);
    // Two levels below the scope, with a page between them that has none, so the search has to
    // pass over the page.
    auto* button = new QWidget(page);
    QWidget detached;

    EXPECT_EQ(engine::ProviderScope::containerOf(button), &windowContainer);
    EXPECT_EQ(engine::ProviderScope::containerOf(&window), &windowContainer);
    EXPECT_EQ(engine::ProviderScope::containerOf(&detached), rootContainer.get());

    // Destroying the container also clears the root, so this test leaves no dangling root to the
    // ones after it.
    rootContainer.reset();
    EXPECT_EQ(engine::ProviderScope::root(), nullptr) << "a destroyed root is not handed out";
}

TEST(ProviderScopeTest, DestroyedContainerIsSkipped) {
    QWidget window;
    auto page = new QWidget(&window);
    {
        engine::ProviderContainer gone;
        engine::ProviderScope::attach(page, &gone);
    }
    engine::ProviderContainer outer;
    engine::ProviderScope::attach(&window, &outer);
    // The page is nearer but its container is gone, so the search goes on to the window's.
    EXPECT_EQ(engine::ProviderScope::containerOf(page), &outer);
}

TEST(ConsumerWidgetTest, RebuildsFromTheContainerFoundThroughItsParents) {
    engine::ProviderContainer container;
    QWidget window;
    engine::ProviderScope::attach(&window, &container);
    // Turns null when the screen is deleted, which the last check relies on.
    QPointer<CounterScreen> screen = new CounterScreen;
    screen->setParent(&window);  // parented after construction, as page builders do

    // Only after setParent(), since before it the search would not reach the window's scope.
    screen->bind();
    EXPECT_EQ(screen->text(), "0");
    container.read(counterProvider).set(4);
    EXPECT_EQ(screen->text(), "4");

    // Deleting a child also removes it from its parent, so the window does not delete it a second
    // time.
    delete screen.data();
    container.read(counterProvider).set(5);  // no call into the destroyed screen
    EXPECT_TRUE(screen.isNull());
}

}  // namespace widget_binding_test
