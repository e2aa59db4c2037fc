#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "core/network/ws_handler_registry.h"
#include "engine/state/subscription.h"

class QWidget;

namespace engine {
class PreferenceStore;
class ProviderContainer;
class WindowControl;
}  // namespace engine

namespace app {

class HttpClient;
class WsClient;

inline constexpr std::chrono::seconds kHourlyTokenRefreshInterval{3600};

// What the root view's state reaches outside the container; tests put in their own.
struct QuenloStateOptions {
    // Where the close dialogs open: the page on top of the root navigator, or null when it shows
    // none.
    std::function<QWidget*()> dialogContext;
    // Ends the process with the given exit code.
    std::function<void(int)> exitProcess;
    // The tray icon is shown, so minimising hides the window into it.
    std::function<bool()> trayReady;
    std::chrono::milliseconds refreshInterval = kHourlyTokenRefreshInterval;
};

// The root view's state for the whole run. It follows the application lifecycle and the main
// window (minimise into the tray, the guarded close, show and restore), arms the call controller
// on the first WebSocket event, checks the server's language packs after the first frame and
// refreshes the access token every hour.
class QuenloState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kHourlyRefreshInterval = kHourlyTokenRefreshInterval;
    static constexpr auto kTrayHintShownKey = "tray_minimize_hint_shown";

    using Options = QuenloStateOptions;

    // initState: listens to the lifecycle and to |window|, installs the secondary-window bus,
    // registers the "*" handler on the WebSocket client and starts the hourly refresh.
    QuenloState(engine::WindowControl* window, std::shared_ptr<engine::PreferenceStore> prefs,
                engine::ProviderContainer& container, Options options = {}, QObject* parent = nullptr);
    // dispose: the timer, the lifecycle and the window listener end with the state.
    ~QuenloState() override;

    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // The platform's language changed.
    void didChangeLocales();
    // Called once the root view has drawn its first frame.
    void afterFirstFrame();

    QCoro::Task<void> onWindowMinimize();
    // Every close request of the main window: two confirmations, then the process ends.
    QCoro::Task<void> onWindowClose();
    // "show" and "restore" stop the tray's flashing; other events are ignored.
    void onWindowEvent(const QString& name);

    bool isClosing() const { return closing_; }
    bool isCallControllerArmed() const { return armed_; }
    bool hasSeenFirstFrame() const { return firstFrameSeen_; }
    const QTimer& hourlyRefreshTimer() const { return hourlyRefreshTimer_; }

signals:
    // The first WebSocket event created the call controller.
    void callControllerArmed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _armCallController();
    QCoro::Task<void> _forceExit();
    QCoro::Task<void> checkLanguagePacks();
    QCoro::Task<void> resume();
    // The main window is shown and not minimised (true without a window).
    bool _windowInView() const;
    // Puts the application in the background while the main window is hidden or minimised.
    void _followWindow();
    void refreshTick();
    void followSignInRequests(HttpClient& dio);
    // The socket client of the session now: its first event arms that session's call controller.
    void watchSocket(WsClient& ws);

    QPointer<engine::WindowControl> window_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    engine::ProviderContainer& container_;
    Options options_;

    QTimer hourlyRefreshTimer_;
    bool closing_ = false;

    QPointer<WsClient> ws_;
    WsHandlerId armHandler_;
    bool armed_ = false;
    bool firstFrameSeen_ = false;
    engine::Subscription dioSubscription_;
    engine::Subscription wsSubscription_;
    QMetaObject::Connection signInRequired_;
};

}  // namespace app
