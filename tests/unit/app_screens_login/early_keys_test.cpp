#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "engine/core/engine_view.h"
#include "main/early_keys.h"

namespace app {
namespace {

// A window like the host's: the engine's view, empty until the first screen is built.
class EarlyKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(280, 420);
        auto* layout = new QVBoxLayout(window_.get());
        view_ = new engine::EngineView(window_.get());
        layout->addWidget(view_);
        keys_ = new EarlyKeys(view_);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // What the user types, as the display server delivers it: to the window.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(window_->windowHandle(), *c);
    }
    void press(Qt::Key key) { QTest::keyClick(window_->windowHandle(), key); }

    // The first screen: two fields, the second focused first when |focusSecond|.
    void buildScreen(bool focusSecond = false) {
        auto* screen = new QWidget;
        auto* layout = new QVBoxLayout(screen);
        first_ = new QLineEdit(screen);
        second_ = new QLineEdit(screen);
        layout->addWidget(first_);
        layout->addWidget(second_);
        view_->setContent(screen);
        QCoreApplication::processEvents();
        (focusSecond ? second_ : first_)->setFocus(Qt::OtherFocusReason);
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window_;
    engine::EngineView* view_ = nullptr;
    QPointer<EarlyKeys> keys_;
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
};

TEST_F(EarlyKeysTest, KeysTypedBeforeTheScreenReachItsFieldsInOrder) {
    type("10.0.0.5:80");
    press(Qt::Key_Tab);
    type("alice");
    ASSERT_FALSE(keys_.isNull());
    EXPECT_GT(keys_->heldCount(), 0);

    buildScreen();
    settle();

    EXPECT_EQ(first_->text(), "10.0.0.5:80");
    EXPECT_EQ(second_->text(), "alice");
    EXPECT_EQ(QApplication::focusWidget(), second_);
    // Done once handed over: later keys go straight to the field.
    EXPECT_TRUE(keys_.isNull());
    type("!");
    EXPECT_EQ(second_->text(), "alice!");
}

TEST_F(EarlyKeysTest, KeysGoToTheFieldTheScreenFocuses) {
    type("secret");
    buildScreen(/*focusSecond=*/true);
    settle();
    EXPECT_EQ(first_->text(), "");
    EXPECT_EQ(second_->text(), "secret");
}

TEST_F(EarlyKeysTest, KeysTypedBeforeTheHandOverComeFirst) {
    type("ab");
    buildScreen();
    // A key arriving before the queued hand-over has run.
    type("c");
    settle();
    EXPECT_EQ(first_->text(), "abc");
}

}  // namespace
}  // namespace app
