/*
 * Mounts the root view in a real window and checks that it hosts the router's widget, takes up the
 * global text scale and rebuilds when the translations change. SetUp wires in-memory preferences,
 * empty token storage and the provider container by hand. TearDown puts the process-wide text
 * scale and theme back, so that later tests start from the defaults.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/router/app_router.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_theme.h"
#include "core/window/frameless_shell.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "main/quenlo_root.h"
#include "main/text_scale.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// The root view in a shown window, signed out, at a text scale of 1.5.
class QuenloRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        I18n::instance().reset();
        prefs_ = engine::PreferenceStore::inMemory();
        ServerConfig::init(prefs_);
        tokens_ = std::make_shared<TokenStorage>(prefs_, nullptr);
        await(tokens_->load());
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{tokenStorageProvider.overrideWithValue(tokens_)});
        // Set before the view exists, so the tests cover a view that finds the scale in place, not
        // one that follows a change.
        setGlobalTextScale(1.5);

        window_ = std::make_unique<QWidget>();
        window_->resize(760, 520);
        control_ = std::make_unique<engine::WindowControl>(window_.get());
        root_ = new Quenlo(control_.get(), prefs_, *container_);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override {
        // The window owns the root view through its layout, and the view was given the control and
        // the container. It goes first, so that the view never outlives what it refers to.
        window_.reset();
        control_.reset();
        container_.reset();
        setGlobalTextScale(kDefaultTextScale);
        AppTheme::apply(*qApp, kDefaultTextScale);
    }

    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<TokenStorage> tokens_;
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<engine::WindowControl> control_;
    Quenlo* root_ = nullptr;
};

TEST_F(QuenloRootTest, ShowsTheRouterInTheFramelessShellAtTheGlobalTextScale) {
    engine::Router& router = container_->read(routerProvider);
    EXPECT_EQ(root_->shell()->child(), router.widget());
    EXPECT_EQ(root_->shell()->title(), QStringLiteral("Tavrin"));
    EXPECT_TRUE(waitUntil([&] { return router.currentLocation() == QStringLiteral("/login"); }));
    EXPECT_EQ(AppTheme::textScale(), 1.5);
    // 14 * 1.5 is exactly 21, so no rounding is involved.
    EXPECT_EQ(QApplication::font().pixelSize(), 21);  // the theme's 14 px, scaled
    EXPECT_TRUE(waitUntil([&] { return root_->state()->hasSeenFirstFrame(); }));
}

TEST_F(QuenloRootTest, RebuildsWhenTheTranslationsChange) {
    const int before = root_->rebuildCount();
    container_->read(i18nRevisionProvider).bump();
    // The rebuild may come after bump() returns, so the count is polled; one bump has to add
    // exactly one.
    EXPECT_TRUE(waitUntil([&] { return root_->rebuildCount() == before + 1; }));
}

}  // namespace
}  // namespace app
