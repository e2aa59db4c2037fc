/*
 * Tests the root view's state object: the two-step close confirmation, minimising to the tray,
 * arming the call controller, background tracking, token refresh and the end of a session. SetUp
 * builds server, storage, container and window, and state() then creates the object on first use,
 * with hooks that record an exit instead of ending the process. Requests go in through the window
 * control, server events, signals or direct lifecycle calls. Results are read from the dialogs,
 * the server's counters, the preferences and the global notification flag.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <functional>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/navigation/sign_in_route.h"
#include "core/network/dio_client.h"
#include "core/network/ws_client.h"
#include "core/notification/notification_service.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/window/window_sizing.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "features/call/providers/call_controller.h"
#include "main/quenlo_state.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/server/demo_data.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// The root view's state over a shown main window with one page in it (where the close dialogs
// open), against the in-memory server. Texts are untranslated, so they read as their keys.
class QuenloStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        I18n::instance().reset();
        // The service is a process-wide singleton, so the flag is reset here and in TearDown to
        // keep one test's background state out of the next.
        NotificationService::instance().inBackground = false;

        server_ = std::make_unique<testserver::TestServer>();
        ASSERT_TRUE(server_->listen());
        server_->loadDemoData();
        // The dereference relies on loadDemoData having just created this user.
        aliceId_ = *server_->userId(QString::fromLatin1(testserver::DemoData::kMainUsername));

        prefs_ = await(engine::PreferenceStore::open(dir_.filePath("preferences.json")));
        ServerConfig::init(prefs_);
        // The host is set before the tokens load and the container is built, so that network
        // clients created later find the test server's address.
        await(ServerConfig::instance().setHost(server_->hostWithPort()));
        tokens_ = std::make_shared<TokenStorage>(prefs_, nullptr);
        await(tokens_->load());
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{tokenStorageProvider.overrideWithValue(tokens_)});

        window_ = std::make_unique<QWidget>();
        window_->resize(760, 520);
        page_ = new QWidget(window_.get());
        page_->setGeometry(0, 0, 760, 520);
        control_ = std::make_unique<engine::WindowControl>(window_.get());
        // With this set, close() leaves the window up and the state gets to ask first. Without it,
        // a refused close could not leave the window visible.
        control_->setPreventClose(true);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override {
        // The state was given the control, the preferences and the container, so it goes before
        // them.
        state_.reset();
        container_.reset();
        control_.reset();
        window_.reset();
        // These hooks are static and may capture locals of a test that has already returned, so
        // they are emptied before another test can call them.
        SignInRoute::go = {};
        WindowSizing::shrinkToLogin = {};
        NotificationService::instance().inBackground = false;
    }

    // Builds the state on the first call and returns the same one afterwards, so refreshInterval
    // counts only for the call that builds it. A test that wants another interval resets state_
    // first.
    QuenloState& state(std::chrono::milliseconds refreshInterval = QuenloState::kHourlyRefreshInterval) {
        if (!state_) {
            QuenloState::Options options;
            // The hooks read the fixture's members when they are called, so pageMounted_ and
            // trayReady_ can still be changed after the state exists.
            options.dialogContext = [this]() -> QWidget* { return pageMounted_ ? page_ : nullptr; };
            options.exitProcess = [this](int code) {
                exitCodes_ << code;
                // What the store held in memory must be on disk by the time the process ends.
                QFile file(prefs_->filePath());
                flushedBeforeExit_ = file.open(QIODevice::ReadOnly) && file.readAll().contains("unsaved_marker");
            };
            options.trayReady = [this] { return trayReady_; };
            options.refreshInterval = refreshInterval;
            state_ = std::make_unique<QuenloState>(control_.get(), prefs_, *container_, options);
        }
        return *state_;
    }

    // Takes tokens straight from the server and stores them, which signs in without any page. The
    // save is awaited so that the session is in place when this returns.
    void signInOnServer() {
        const testserver::TokenPair pair = server_->issueTokens(aliceId_);
        await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    }

    // A close request as the title bar's button or the tray's exit entry makes it.
    void requestClose() { control_->close(); }

    ModalOverlay* overlay() const { return ModalOverlay::topmostOn(window_.get()); }
    int overlayCount() const {
        int open = 0;
        // An overlay that has been answered may remain a child of the window for a while, so
        // finished ones are not counted.
        for (ModalOverlay* o : window_->findChildren<ModalOverlay*>()) open += o->isFinished() ? 0 : 1;
        return open;
    }
    ConfirmDialog* dialog() const { return overlay() ? overlay()->findChild<ConfirmDialog*>() : nullptr; }
    bool dialogShows(const QString& text) const {
        if (!dialog()) return false;
        for (QLabel* label : dialog()->findChildren<QLabel*>()) {
            // Rich text labels hold markup, so they are reduced to plain characters first. The
            // whole label has to match, not a part of it.
            const QString shown = label->textFormat() == Qt::PlainText
                                      ? label->text()
                                      : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
            if (shown == text) return true;
        }
        return false;
    }
    bool waitForDialog() { return waitUntil([&] { return dialog() != nullptr && dialog()->isVisible(); }); }
    bool waitForNoDialog() { return waitUntil([&] { return overlayCount() == 0; }); }

    // Both click helpers dereference dialog(), so a test waits for the dialog before it calls
    // them.
    void confirm() { QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton); }
    void cancel() { QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton); }
    // A point near the overlay's top left corner, away from the dialog.
    void tapBeside() { QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(3, 3)); }

    QTemporaryDir dir_;
    std::unique_ptr<testserver::TestServer> server_;
    qint64 aliceId_ = 0;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<TokenStorage> tokens_;
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    QWidget* page_ = nullptr;
    std::unique_ptr<engine::WindowControl> control_;
    std::unique_ptr<QuenloState> state_;

    bool pageMounted_ = true;
    bool trayReady_ = false;
    // A list and not a single value, so that a second exit would show: the tests expect exactly
    // one 0.
    QList<int> exitCodes_;
    bool flushedBeforeExit_ = false;
};

TEST_F(QuenloStateTest, CloseEndsTheProcessOnlyAfterTwoConfirmations) {
    enum Step { confirmIt, cancelIt, tapBesideIt };
    // Each row is one path through the questions: step 0 answers the first dialog and step 1 the
    // second. All rows run on the same state object, which survives an exit because the hook only
    // records it.
    const struct {
        const char* label;
        QList<Step> steps;
        bool exits;
    } cases[] = {
        {"cancel the first", {cancelIt}, false},
        {"tap beside the first", {tapBesideIt}, false},
        {"confirm, then think again", {confirmIt, cancelIt}, false},
        {"confirm twice", {confirmIt, confirmIt}, true},
    };
    // Built before the first request, as it is the state that answers a close.
    state();
    for (const auto& c : cases) {
        exitCodes_.clear();
        requestClose();
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            ASSERT_TRUE(waitForDialog()) << c.label << " step " << i;
            // At step 1 the first dialog may still be on screen, and waitForDialog would accept
            // it. The text tells which question is up, so the answer goes to the right one.
            ASSERT_TRUE(waitUntil([&] { return dialogShows(i == 0 ? "auth.exitConfirm" : "auth.exitConfirmAgain"); }))
                << c.label << " step " << i;
            EXPECT_TRUE(state().isClosing()) << c.label;
            switch (c.steps[i]) {
            case confirmIt: confirm(); break;
            case cancelIt: cancel(); break;
            case tapBesideIt: tapBeside(); break;
            }
        }
        ASSERT_TRUE(waitForNoDialog()) << c.label;
        if (c.exits) {
            EXPECT_TRUE(waitUntil([&] { return !exitCodes_.isEmpty(); })) << c.label;
            EXPECT_EQ(exitCodes_, QList<int>{0}) << c.label;
        } else {
            // Gives an unwanted exit time to happen before its absence is checked.
            QTest::qWait(30);
            EXPECT_TRUE(exitCodes_.isEmpty()) << c.label;
            EXPECT_TRUE(control_->isVisible()) << c.label;
        }
        // The flag has to fall back even after a recorded exit, or the next row's request could be
        // dropped as a repeat.
        EXPECT_TRUE(waitUntil([&] { return !state().isClosing(); })) << c.label << ": closing stays set";
    }
}

TEST_F(QuenloStateTest, TheSecondConfirmationNamesItsChoicesAndIgnoresATapBeside) {
    state();
    requestClose();
    ASSERT_TRUE(waitForDialog());
    EXPECT_TRUE(dialogShows("auth.exitTitle"));
    EXPECT_EQ(dialog()->confirmButton()->text(), "auth.exitBtn");
    confirm();

    ASSERT_TRUE(waitUntil([&] { return dialogShows("auth.exitConfirmAgain"); }));
    EXPECT_TRUE(dialogShows("auth.exitTitle"));
    EXPECT_EQ(dialog()->confirmButton()->text(), "auth.exitForce");
    EXPECT_EQ(dialog()->cancelButton()->text(), "auth.exitThinkAgain");
    // A tap beside dismisses the first question but must not dismiss this one, and neither must
    // Escape. The wait after them gives a wrong dismissal time to show.
    tapBeside();
    QTest::keyClick(overlay(), Qt::Key_Escape);
    QTest::qWait(50);
    ASSERT_EQ(overlayCount(), 1) << "the second confirmation must stay until answered";
    EXPECT_TRUE(exitCodes_.isEmpty());
    cancel();
    EXPECT_TRUE(waitForNoDialog());
}

TEST_F(QuenloStateTest, ACloseRequestWhileAConfirmationIsOpenIsIgnored) {
    state();
    requestClose();
    ASSERT_TRUE(waitForDialog());
    // Repeats are tried at both stages, because requests must be ignored from the first question
    // until the second is answered.
    requestClose();
    requestClose();
    QTest::qWait(50);
    EXPECT_EQ(overlayCount(), 1);

    confirm();
    ASSERT_TRUE(waitUntil([&] { return dialogShows("auth.exitConfirmAgain"); }));
    requestClose();
    QTest::qWait(50);
    EXPECT_EQ(overlayCount(), 1);
    cancel();
    ASSERT_TRUE(waitForNoDialog());
    // The overlay may be gone before the closing flag is cleared, and a request made in between
    // would be ignored, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return !state().isClosing(); }));

    // Once answered, the next request asks again.
    requestClose();
    ASSERT_TRUE(waitForDialog());
    cancel();
}

TEST_F(QuenloStateTest, WithoutAPageToAskOnTheProcessEndsAtOnceAfterSavingThePreferences) {
    // The dialogContext hook now returns null, which leaves the state no widget to open a question
    // on.
    pageMounted_ = false;
    state();
    prefs_->setBool(QStringLiteral("unsaved_marker"), true);  // not awaited: still to be written
    requestClose();
    ASSERT_TRUE(waitUntil([&] { return !exitCodes_.isEmpty(); }));
    EXPECT_EQ(exitCodes_, QList<int>{0});
    EXPECT_EQ(overlayCount(), 0);
    // True only if the marker was already in the file when the exit hook ran.
    EXPECT_TRUE(flushedBeforeExit_);
}

TEST_F(QuenloStateTest, MinimisingHidesIntoTheTrayOnlyWhenTheTrayIsReady) {
    const struct {
        const char* label;
        bool trayReady;
        bool hidden;
        // Nullopt stands for a key that was never written, which is not the same as a stored
        // false.
        std::optional<bool> hintShown;
    } cases[] = {
        {"no tray: minimised to the task bar, no hint", false, false, std::nullopt},
        {"tray ready: hidden, the hint remembered", true, true, true},
    };
    // The order of the rows matters: they share one preference store, so after the tray row has
    // saved the hint, the other row could no longer expect to find nothing.
    for (const auto& c : cases) {
        trayReady_ = c.trayReady;
        // Without the reset, state() would hand back the previous row's object.
        state_.reset();
        state();
        control_->show();
        ASSERT_TRUE(waitUntil([&] { return control_->isVisible() && !control_->isMinimized(); })) << c.label;
        control_->minimize();
        if (c.hidden) {
            EXPECT_TRUE(waitUntil([&] { return !control_->isVisible(); })) << c.label;
        } else {
            QTest::qWait(50);
            EXPECT_TRUE(control_->isVisible()) << c.label;
        }
        EXPECT_TRUE(waitUntil([&] { return prefs_->getBool(QuenloState::kTrayHintShownKey) == c.hintShown; }))
            << c.label;
        control_->restore();
    }
}

TEST_F(QuenloStateTest, TheFirstWebSocketEventOfAnyNameArmsTheCallControllerOnce) {
    signInOnServer();
    // The spy is attached before connecting, so that no arming can be missed.
    QSignalSpy armed(&state(), &QuenloState::callControllerArmed);
    WsClient& ws = container_->read(wsClientProvider);
    int seen = 0;
    ws.on(QLatin1String(WsClient::kAnyEvent), [&seen](const QJsonObject&) { ++seen; });
    await(ws.connect());
    ASSERT_TRUE(waitUntil([&] { return server_->wsConnectionCount(aliceId_) == 1; }));
    // A connection alone must not create the controller; it takes an event.
    EXPECT_FALSE(container_->exists(callControllerProvider));

    server_->pushEvent(aliceId_, QStringLiteral("user.status"), QJsonObject{{"user_id", 7}});
    ASSERT_TRUE(waitUntil([&] { return armed.count() == 1; }));
    EXPECT_TRUE(state().isCallControllerArmed());
    EXPECT_TRUE(container_->exists(callControllerProvider));

    server_->pushEvent(aliceId_, QStringLiteral("message.new"), QJsonObject{{"id", 1}});
    server_->pushEvent(aliceId_, QStringLiteral("call.invited"), QJsonObject{{"call_id", 2}});
    // Once the test's own listener has counted all three events, the two later ones have had their
    // chance to arm again: three events, still one arming.
    ASSERT_TRUE(waitUntil([&] { return seen == 3; }));
    EXPECT_EQ(armed.count(), 1);
}

TEST_F(QuenloStateTest, LifecycleSetsTheBackgroundFlagAndResumingChecksTheConnection) {
    signInOnServer();
    state();
    NotificationService& notifications = NotificationService::instance();
    // Two background states come in a row, twice over, so a flag that merely toggled would fail.
    // Inactive follows Hidden or Suspended in both places and keeps the flag they set; by itself
    // it does not put a shown window in the background, as the next test checks.
    const struct {
        Qt::ApplicationState state;
        bool inBackground;
    } steps[] = {
        {Qt::ApplicationHidden, true},  {Qt::ApplicationInactive, true},  {Qt::ApplicationActive, false},
        {Qt::ApplicationSuspended, true}, {Qt::ApplicationInactive, true}, {Qt::ApplicationActive, false},
    };
    for (const auto& step : steps) {
        state().didChangeAppLifecycleState(step.state);
        EXPECT_TRUE(waitUntil([&] { return notifications.inBackground == step.inBackground; })) << int(step.state);
    }
    // Resuming with the connection down connects it.
    EXPECT_TRUE(waitUntil([&] { return server_->wsConnectionCount(aliceId_) == 1; }));
}

// Desktop Qt reports a window hidden to the tray or minimised only as inactive: the background
// follows the window itself, and an application that is merely inactive is not in it.
TEST_F(QuenloStateTest, TheBackgroundFollowsTheWindowHiddenToTheTrayOrMinimised) {
    trayReady_ = false;  // minimising leaves the window in the task bar
    state();
    NotificationService& notifications = NotificationService::instance();
    const struct {
        const char* label;
        std::function<void()> act;
        bool inBackground;
    } steps[] = {
        {"hidden to the tray", [&] { control_->hide(); }, true},
        {"inactive while hidden", [&] { state().didChangeAppLifecycleState(Qt::ApplicationInactive); }, true},
        {"active again while hidden", [&] { state().didChangeAppLifecycleState(Qt::ApplicationActive); }, true},
        {"shown from the tray", [&] { control_->show(); }, false},
        {"minimised", [&] { control_->minimize(); }, true},
        {"restored", [&] { control_->restore(); }, false},
        {"inactive while shown", [&] { state().didChangeAppLifecycleState(Qt::ApplicationInactive); }, false},
    };
    for (const auto& step : steps) {
        step.act();
        // When a step expects the value already in place, polling would succeed at once. The short
        // wait gives a wrong change time to arrive first.
        QTest::qWait(20);
        EXPECT_TRUE(waitUntil([&] { return notifications.inBackground == step.inBackground; })) << step.label;
    }
}

TEST_F(QuenloStateTest, TheRefreshTimerRefreshesOnlyWhileSignedIn) {
    const struct {
        const char* label;
        bool signedIn;
    } cases[] = {{"signed out", false}, {"signed in", true}};
    // The signed-out row comes first, because nothing in the loop signs out again.
    for (const auto& c : cases) {
        // The old state goes before the counter is cleared, or its timer could add a refresh to
        // this row.
        state_.reset();
        server_->clearRequests();
        if (c.signedIn) signInOnServer();
        state(40ms);
        // 300 ms holds seven full periods of 40 ms. Requiring only one refresh keeps the test from
        // failing on a slow machine.
        QTest::qWait(300);
        const int refreshes = server_->requestCount("POST", "/auth/refresh");
        if (c.signedIn) {
            EXPECT_GE(refreshes, 1) << c.label;
        } else {
            EXPECT_EQ(refreshes, 0) << c.label;
        }
    }
    // Called without an interval, state() still returns the object built with 40 ms, so 40 is read
    // here and not the hourly default.
    EXPECT_EQ(state().hourlyRefreshTimer().interval(), 40);
    EXPECT_TRUE(state().hourlyRefreshTimer().isActive());
}

TEST_F(QuenloStateTest, ASessionEndedForGoodGoesToSignInAndShrinksTheWindow) {
    int signInRoutes = 0;
    int shrinks = 0;
    SignInRoute::go = [&] { ++signInRoutes; };
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine, so that
    // object must outlast the run. The static hook holds it until TearDown.
    WindowSizing::shrinkToLogin = [&]() -> QCoro::Task<void> {
        ++shrinks;
        co_return;
    };
    state();
    emit container_->read(dioProvider).signInRequired();
    // Checked without waiting, so the route has to be taken during the emit itself; the shrink is
    // a task and may run later.
    EXPECT_EQ(signInRoutes, 1);
    EXPECT_TRUE(waitUntil([&] { return shrinks == 1; }));
    emit container_->read(dioProvider).sessionEnded();
    // Leaves time for a second, unwanted route to sign-in to be counted.
    QTest::qWait(20);
    EXPECT_EQ(signInRoutes, 1) << "only the sign-in request leads there";
}

}  // namespace
}  // namespace app
