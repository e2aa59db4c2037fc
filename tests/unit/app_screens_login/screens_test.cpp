/*
 * Builds the real sign-in page and main shell on in-memory stores, puts them into chosen states
 * and saves each as an image, with checks on focus, route and layout along the way. SetUp prepares
 * stores, texts and a provider container whose session and navigation are fixed; a test then sets
 * its data, calls showRouter() and takes snapshots. Data that decides the first page or its first
 * contents has to be in place before showRouter(), since the router is read there. The container,
 * the window and the session pointer are shared through the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/navigation/nav_config_notifier.h"
#include "core/router/app_router.h"
#include "core/shell/main_shell.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "features/auth/pages/login_error_box.h"
#include "features/auth/pages/login_field.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/saved_login.h"
#include "features/auth/pages/sign_in_button.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/meeting/providers/active_meeting.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/support/fixtures/app/fixed_nav_config.h"
#include "tests/support/fixtures/app/scoped_window.h"

namespace app {
namespace {

using testing_support::await;

// The session as fixed data: a signed-in user and a sign-in failure, set directly.
class FixedAuth : public AuthNotifier {
public:
    using AuthNotifier::AuthNotifier;
    using AuthNotifier::setState;
};

using testing::FixedNavConfig;

UserModel alice() {
    UserModel user;
    user.id = 1;
    user.username = "alice";
    user.name = QString::fromUtf8("王小丽");
    return user;
}

// Renders the sign-in screen and the main shell with fixed data in the light theme and writes
// them as PNG files under <build>/screens/ for a look.
class ScreensTest : public ::testing::Test {
protected:
    // The animation switch and the theme hold for the whole process, so they are set once, before
    // any test of the suite creates a window.
    static void SetUpTestSuite() {
        qputenv("QUENLO_NO_ANIMATIONS", "1");
        AppTheme::apply(*qApp);
    }

    void SetUp() override {
        prefs_ = engine::PreferenceStore::inMemory();
        // The same preferences object later backs SavedLogin, so a value a test writes to prefs_
        // is what the sign-in page finds.
        tokens_ = testing::startAppStores(prefs_);
        ASSERT_TRUE(support_.isValid());
        testing::loadBuiltinTexts(prefs_, support_.path());
        // Navigation labels the built-in packs may not carry yet, so that the bars show real text.
        QJsonObject labels;
        // Pairs of text key and the label to use when the loaded texts have none for it.
        const std::pair<const char*, const char*> kLabels[] = {{"nav.messages", "消息"},
                                                               {"contact.title", "通讯录"},
                                                               {"nav.meetings", "会议"},
                                                               {"profile.title", "我的"}};
        for (const auto& [key, text] : kLabels) {
            // A missing text comes back as its own key, so only such labels are added and a text
            // that the packs do carry wins.
            if (tr(key) == QLatin1String(key)) labels.insert(key, QString::fromUtf8(text));
        }
        // Awaited here so that the labels are in place before any page is built from them.
        if (!labels.isEmpty()) await(I18n::instance().applyRemotePack("zh", labels));

        // Providers not listed here keep their real implementation; these four get the test's
        // stores and fixed states.
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            tokenStorageProvider.overrideWithValue(tokens_),
            authProvider.overrideWith(
                [](engine::Ref& ref) { return std::make_shared<FixedAuth>(ref); }),
            navConfigProvider.overrideWith(
                [](engine::Ref& ref) { return std::make_shared<FixedNavConfig>(ref); }),
            savedLoginProvider.overrideWithValue(std::make_shared<SavedLogin>(
                prefs_, std::make_shared<engine::MemoryCredentialStore>())),
        });
        // Built before any token exists: the session stays offline.
        auth_ = static_cast<FixedAuth*>(&container_->read(authProvider));
    }

    void TearDown() override {
        // The window goes before the container, because its pages were built from the container's
        // providers.
        window_.reset();
        container_.reset();
        testing::unloadTexts();
    }

    QWidget* host(QSize size) {
        // The fixture keeps one window, so another call would destroy the previous one and leave
        // pointers into it dangling.
        window_ = testing::makeScopedWindow(*container_, size);
        return window_.get();
    }

    // Shows the router's widget in a window of the given size. The returned router comes from the
    // container and must not be used after TearDown.
    engine::Router& showRouter(QSize size) {
        QWidget* window = host(size);
        engine::Router& router = container_->read(routerProvider);
        window->layout()->addWidget(router.widget());
        window->show();
        settle();
        return router;
    }

    // The window takes the keyboard, so that the focused field shows its caret.
    void activate() {
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        settle();
    }

    // Sets the session state and then stores tokens to match. The shell tests call it before
    // showRouter(), which makes the router open at "/im" instead of the sign-in page.
    void signedIn() {
        auth_->setState(AuthState::signedIn(alice()));
        await(tokens_->saveTokens("access.token.value", "refresh"));
    }

    // The conversation list holds one conversation with |count| unread messages.
    void unread(int count) {
        ConversationModel conversation;
        conversation.id = 11;
        conversation.type = 2;
        conversation.name = "Team";
        conversation.unreadCount = count;
        container_->read(conversationListProvider).upsertConversation(conversation);
    }

    // Five rounds of event handling, each followed by a 5 ms wait, so work that one round queues
    // or puts on a short timer can run in a later one. That is about 25 ms at least.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    // Writes the window to <build>/screens/<name>.png and returns the image for checks.
    QImage snapshot(const QString& name) {
        // Lets pending layout and state changes finish first; otherwise the image could show the
        // screen before the last change.
        settle();
        const QImage image = window_->grab().toImage();
        // Without the build directory in the environment, the images go to the system's temporary
        // folder.
        const QString dir = qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
        QDir().mkpath(dir);
        // An EXPECT and not an ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << dir.toStdString();
        return image;
    }

    // A part of |image| enlarged, for looking at small details.
    static void detail(const QImage& image, const QString& name, const QRect& logicalRect,
                       int factor = 3) {
        // The rectangle is given in logical pixels but the image is stored in device pixels. At a
        // ratio of 2, QRect(0, 560, 400, 80) is cut out as 800 by 160 pixels from (0, 1120), and
        // with factor 3 it is saved as 1200 by 240.
        const qreal ratio = image.devicePixelRatio();
        const QRect source(logicalRect.topLeft() * ratio, logicalRect.size() * ratio);
        // Fast scaling repeats pixels instead of blending them, so single pixels stay visible in
        // the enlargement.
        const QImage part = image.copy(source).scaled(
            logicalRect.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QString dir = qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
        // Creates no folder itself, so a snapshot() has to come first.
        EXPECT_TRUE(part.save(dir + "/" + name + ".png"));
    }

    QTemporaryDir support_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<TokenStorage> tokens_;
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    // Points into container_, which owns the object. The cast from the provider's type holds
    // because SetUp overrides authProvider with a FixedAuth.
    FixedAuth* auth_ = nullptr;
};

TEST_F(ScreensTest, SignInScreenFirstStart) {
    engine::Router& router = showRouter({280, 420});
    activate();
    auto* page = qobject_cast<LoginPage*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), page->serverField()->lineEdit());
    const QImage image = snapshot("login_280x420");
    // Dividing by the ratio compares logical sizes, so a 560 by 840 image at ratio 2 passes as
    // well.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(280, 420));
    // Everything of the form fits the window's width.
    EXPECT_LE(
        page->signInButton()->mapTo(window_.get(), QPoint(page->signInButton()->width(), 0)).x(),
        280);
}

TEST_F(ScreensTest, SignInScreenRemembered) {
    // The host and user name are stored before the page exists. With both filled in, the password
    // is the first thing left to enter and gets the focus.
    await(ServerConfig::instance().setHost("meet.example.com"));
    await(prefs_->setString(SavedLogin::kSavedUsernameKey, "alice"));
    engine::Router& router = showRouter({280, 420});
    activate();
    auto* page = qobject_cast<LoginPage*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->serverField()->text(), "meet.example.com");
    EXPECT_EQ(page->usernameField()->text(), "alice");
    EXPECT_EQ(QApplication::focusWidget(), page->passwordField()->lineEdit());
    snapshot("login_remembered_280x420");
}

TEST_F(ScreensTest, SignInScreenWithFailures) {
    engine::Router& router = showRouter({280, 420});
    auto* page = qobject_cast<LoginPage*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    // No activate() before this: the test looks at messages and button states, not at focus.
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);  // every field empty
    snapshot("login_validation_280x420");

    page->serverField()->lineEdit()->setText("meet.example.com");
    page->usernameField()->lineEdit()->setText("alice");
    page->passwordField()->lineEdit()->setText("secret");
    // Validating again with the filled texts updates the messages left by the empty click, so the
    // next image is about the sign-in failure.
    page->serverField()->validate();
    page->usernameField()->validate();
    page->passwordField()->validate();
    // The failure is set straight on the session, without a sign-in attempt: first the error text,
    // then the flag for a running sign-in.
    auth_->setState(AuthState{}.copyWith(QString::fromUtf8("用户名或密码错误"), false));
    EXPECT_TRUE(page->errorBox()->isVisible());
    snapshot("login_error_280x420");

    // Now no error and a running sign-in, which must show as the busy button.
    auth_->setState(AuthState{}.copyWith(std::nullopt, true));
    EXPECT_TRUE(page->signInButton()->isBusy());
    snapshot("login_busy_280x420");
}

TEST_F(ScreensTest, MainShellNarrow) {
    signedIn();
    unread(5);
    engine::Router& router = showRouter({760, 640});
    EXPECT_EQ(router.currentLocation(), "/im");
    const QImage image = snapshot("shell_narrow_760x640");
    // The strip starts at 560 and is 80 high, so it ends at the window's lower edge of 640.
    detail(image, "detail_bottom_bar", QRect(0, 560, 400, 80));
    auto* shell = window_->findChild<MainShell*>();
    ASSERT_NE(shell, nullptr);
    // Together with the wide test this only places the switch of layout somewhere above 760 and up
    // to 1280; the exact width is not checked.
    EXPECT_FALSE(shell->isWideLayout());
}

TEST_F(ScreensTest, MainShellWide) {
    signedIn();
    // A three-digit count, where the narrow test has a single digit.
    unread(128);
    engine::Router& router = showRouter({1280, 800});
    EXPECT_EQ(router.currentLocation(), "/im");
    auto* shell = window_->findChild<MainShell*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->isWideLayout());
    const QImage wide = snapshot("shell_wide_1280x800");
    // Both strips are 64 wide at the left edge; the second ends at 720 + 80 = 800, the window's
    // height.
    detail(wide, "detail_side_bar_top", QRect(0, 0, 64, 260));
    detail(wide, "detail_side_bar_bottom", QRect(0, 720, 64, 80));

    // The meeting is opened hidden and the route then changes, so the next image shows another
    // page while a meeting is still open.
    container_->read(activeMeetingProvider)
        .open(ActiveMeeting{.meetingId = 42,
                            .title = QString::fromUtf8("产品评审会 · 第三季度路线图讨论"),
                            .code = "884422",
                            .password = std::nullopt,
                            .visible = false});
    router.go("/contact");
    const QImage hidden = snapshot("shell_wide_meeting_hidden_1280x800");
    // This part reaches the lower right corner: 1020 + 260 = 1280 and 730 + 70 = 800.
    detail(hidden, "detail_return_button", QRect(1020, 730, 260, 70));

    // Shows the same meeting without opening it again, so both images differ by this one flag.
    container_->read(activeMeetingProvider).setVisible(true);
    snapshot("shell_wide_meeting_1280x800");
}

}  // namespace
}  // namespace app
