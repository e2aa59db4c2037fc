/*
 * Builds the application's route table and the router that runs it. A navigation passes the
 * redirect, which reads the tokens, the lock state and the navigation config at that moment and
 * hands them to redirectFor(). A change of the stored tokens refreshes the router, so the same
 * guards run again for the location on screen. SignInRoute::go is a second way to the login route,
 * installed here for callers that hold no router. Both ways stand back while the login page itself
 * is showing.
 */
#include "core/router/app_router.h"

#include "core/navigation/nav_config_notifier.h"
#include "core/navigation/root_navigator.h"
#include "core/navigation/sign_in_route.h"
#include "core/router/route_guard.h"
#include "core/shell/main_shell.h"
#include "core/storage/lock_storage.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/auth/pages/login_page.h"
#include "features/call/pages/call_page.h"
#include "features/screens/screens.h"

namespace app {

namespace {

using ScreenBuilder = QWidget* (*)(engine::ProviderContainer&);

// The route keeps a reference to |container|, so the container must outlive the router. |build| is
// a plain function pointer, so a lambda passed here may capture nothing.
engine::Route page(const char* path, engine::ProviderContainer& container, ScreenBuilder build,
                   engine::Transition transition = AppTheme::pageTransition()) {
    return engine::Route{
        .path = QString::fromLatin1(path),
        .builder = [&container, build](const engine::RouteState&) { return build(container); },
        .transition = transition};
}

engine::Transition overlayFade() {
    return engine::Transition::fade(kOverlayFadeIn, kOverlayFadeOut);
}

QString currentHome(engine::ProviderContainer& container) {
    return homeLocation(container.readState(navConfigProvider).imEnabled);
}

std::vector<engine::RouteEntry> routeTable(engine::ProviderContainer& container) {
    // This route has a redirect and no builder: "/home" shows no page of its own but leads to
    // "/im" with messages enabled and to "/meeting" without.
    engine::Route home{.path = QString::fromLatin1(locations::kHome),
                       .redirect = [&container](const engine::RouteState&) {
                           return std::optional<QString>(currentHome(container));
                       }};
    engine::ShellRoute shell{
        .builder = [&container](engine::ShellContext& context) -> QWidget* {
            return new MainShell(context, container);
        },
        .branches = {
            {.routes = {home, page(locations::kIm, container, &screens::imPage)}},
            {.routes = {page(locations::kContact, container, &screens::contactPage)}},
            {.routes = {page(locations::kMeeting, container, &screens::meetingListPage)}},
            {.routes = {page(locations::kProfile, container, &screens::profilePage)}},
        }};
    return {
        page(locations::kLogin, container,
             [](engine::ProviderContainer& c) -> QWidget* { return new LoginPage(c); }),
        page(locations::kLock, container, &screens::lockPage, overlayFade()),
        page(locations::kCall, container,
             [](engine::ProviderContainer& c) -> QWidget* { return new CallPage(c); },
             overlayFade()),
        shell,
    };
}

// Which router last installed the sign-in seam, so that an older one going away leaves it be.
int signInSeamOwner = 0;

// Location and page must both match. With "/login" as the location but another page current the
// answer is false, and the refresh or the jump to sign-in goes ahead.
bool showsSignIn(const engine::Router& router) {
    return router.currentLocation() == QLatin1String(locations::kLogin) &&
           qobject_cast<LoginPage*>(router.currentPage());
}

}  // namespace

const engine::Provider<engine::Router> routerProvider{
    [](engine::Ref& ref) {
        TokenStorage& tokens = ref.watch(tokenStorageProvider);
        engine::ProviderContainer& container = ref.container();
        engine::RouterConfig config{
            .routes = routeTable(container),
            .initialLocation =
                QString::fromLatin1(tokens.isLoggedIn() ? locations::kHome : locations::kLogin),
            .redirect =
                [&container, &tokens](const engine::RouteState& state) {
                    return redirectFor(
                        {.path = state.path,
                         .signedIn = tokens.isLoggedIn(),
                         .hasPin = LockStorage::hasPin(),
                         .sessionUnlocked = LockStorage::sessionUnlocked(),
                         .imEnabled = container.readState(navConfigProvider).imEnabled});
                },
            .navigatorKey = &rootNavigatorKey};
        auto router = std::make_shared<engine::Router>(std::move(config));
        engine::Router* raw = router.get();

        // The router is the connection's context object, so the connection ends with it and |raw|
        // cannot dangle here. Capturing the shared pointer instead would let the connection keep
        // the router alive.
        QObject::connect(&tokens, &TokenStorage::tokensChanged, raw, [raw] {
            if (!showsSignIn(*raw)) raw->refresh();
        });
        // With two containers the first router takes 1 and the second 2. Disposing the first then
        // finds 2 in signInSeamOwner and leaves the second one's function in place.
        const int seam = ++signInSeamOwner;
        SignInRoute::go = [raw] {
            if (mountedRootRouter() == raw && !showsSignIn(*raw))
                raw->go(QString::fromLatin1(locations::kLogin));
        };
        ref.onDispose([seam] {
            if (signInSeamOwner == seam) SignInRoute::go = {};
        });
        return router;
    },
    // The window's navigation: it takes the user to sign-in when a session ends.
    {.name = QStringLiteral("router"), .lifetime = engine::ProviderLifetime::run}};

}  // namespace app
