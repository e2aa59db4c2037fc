/*
 * Decides the size and place of the main and sign-in windows and applies them. Saved numbers are
 * read from the preferences, checked, and turned into a MainWindowGeometry, whose defaults stand
 * in for whatever is absent or unusable. A restored position is tested against the current
 * screens, and the window is centred when it lies on none of them. installWindowGeometry()
 * connects this to the rest of the program by filling the WindowSizing hooks and attaching the
 * WindowGeometrySaver, which runs only between expanding and shrinking as far as these functions
 * control it.
 */
#include "core/window/window_geometry.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

#include "core/window/window_geometry_saver.h"
#include "core/window/window_sizing.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"

namespace app {

namespace {

std::optional<double> readDouble(const engine::PreferenceStore& prefs, const char* key) {
    return prefs.getDouble(QLatin1String(key));
}

// A stored number as whole pixels; numbers beyond any screen are treated as absent.
std::optional<int> toPixels(std::optional<double> value) {
    constexpr double kLimit = 1e6;
    // The finite and range checks come before lround(), whose result is unspecified for NaN or
    // values too large for its type.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kLimit) return std::nullopt;
    return int(std::lround(*value));
}

}  // namespace

// Size and position are judged apart, each as a pair: a width without a usable height leaves the
// default size, yet a valid position is still kept.
MainWindowGeometry mainWindowGeometryFrom(std::optional<double> width, std::optional<double> height,
                                          std::optional<double> x, std::optional<double> y) {
    MainWindowGeometry geometry;
    const auto w = toPixels(width);
    const auto h = toPixels(height);
    // Compared before rounding, so that 759.6 is not taken for 760.
    if (w && h && *width >= kMainWindowMinimumSize.width() &&
        *height >= kMainWindowMinimumSize.height()) {
        geometry.size = QSize(*w, *h);
    }
    const auto px = toPixels(x);
    const auto py = toPixels(y);
    if (px && py) geometry.position = QPoint(*px, *py);
    return geometry;
}

MainWindowGeometry loadSavedMainWindowGeometry(
    const std::shared_ptr<engine::PreferenceStore>& prefs) {
    // Without a store the result is the default geometry with no position, which
    // prepareMainWindow() centres.
    if (!prefs) return {};
    return mainWindowGeometryFrom(readDouble(*prefs, kWindowWidthKey),
                                  readDouble(*prefs, kWindowHeightKey),
                                  readDouble(*prefs, kWindowXKey), readDouble(*prefs, kWindowYKey));
}

QRect displayVisibleArea(const QRect& available, const QRect& full) {
    // Falls back to the full screen when no available area is reported.
    return available.isEmpty() ? full : available;
}

// Only the top left corner counts. For an area starting at 0 and 1920 wide, x = 1919 is on it and
// 1920 is not, while on the left and top the corner may stick out by up to kOnScreenTolerance.
bool isOnDisplay(const QPoint& topLeft, const QRect& visibleArea) {
    const int left = visibleArea.x();
    const int top = visibleArea.y();
    return left - kOnScreenTolerance <= topLeft.x() && topLeft.x() < left + visibleArea.width() &&
           top - kOnScreenTolerance <= topLeft.y() && topLeft.y() < top + visibleArea.height();
}

bool isOnAnyDisplay(const QPoint& topLeft, const QList<QRect>& visibleAreas) {
    for (const QRect& area : visibleAreas) {
        if (isOnDisplay(topLeft, area)) return true;
    }
    return false;
}

QList<QRect> currentDisplayAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(displayVisibleArea(screen->availableGeometry(), screen->geometry()));
    }
    return areas;
}

void ensureWindowOnScreen(engine::WindowControl* window) {
    ensureWindowOnScreen(window, currentDisplayAreas());
}

void ensureWindowOnScreen(engine::WindowControl* window, const QList<QRect>& displayAreas) {
    // With no known screens there is nothing to judge by, so the window stays where it is.
    if (!window || displayAreas.isEmpty()) return;
    if (!isOnAnyDisplay(window->bounds().topLeft(), displayAreas)) window->center();
}

void prepareMainWindow(engine::WindowControl* window, const MainWindowGeometry& geometry) {
    if (!window) return;
    // The order matters: minimum before size, so that a minimum set earlier does not constrain the
    // new size, and placing last, because centring depends on the final size.
    window->setMinimumSize(kMainWindowMinimumSize);
    window->setSize(geometry.size);
    if (geometry.position) {
        window->setPosition(*geometry.position);
        // The check reads the window's bounds, so it must follow setPosition(); a position saved
        // on a monitor since unplugged ends up centred.
        ensureWindowOnScreen(window);
    } else {
        window->center();
    }
}

void prepareSignInWindow(engine::WindowControl* window) {
    if (!window) return;
    window->setMinimumSize(kSignInWindowMinimumSize);
    window->setSize(kSignInWindowSize);
    window->center();
}

// Nothing in the body is awaited, so the work is done by the time the call returns; the task only
// fits the hook's type.
QCoro::Task<void> expandWindowToMain(engine::WindowControl* window,
                                     std::shared_ptr<engine::PreferenceStore> prefs) {
    const QPointer<engine::WindowControl> guard(window);
    if (!guard) co_return;
    // Only the size is taken from the saved geometry: a new session opens centred.
    const QSize size = loadSavedMainWindowGeometry(prefs).size;
    guard->setMinimumSize(kMainWindowMinimumSize);
    guard->setSize(size);
    guard->center();
    // Started last, so that the resizing and centring above come before saving begins.
    WindowGeometrySaver::instance().start();
}

// The saver is stopped even when the window is already gone.
QCoro::Task<void> shrinkWindowToLogin(engine::WindowControl* window) {
    const QPointer<engine::WindowControl> guard(window);
    // Stopped first, so that the shrinking is not saved.
    WindowGeometrySaver::instance().stop();
    if (!guard) co_return;
    // Replaces the main window's minimum first, which could otherwise keep the window from taking
    // the sign-in size.
    guard->setMinimumSize(kSignInWindowMinimumSize);
    guard->setSize(kSignInWindowSize);
    guard->center();
}

void installWindowGeometry(engine::WindowControl* window,
                           std::shared_ptr<engine::PreferenceStore> prefs) {
    WindowGeometrySaver::instance().attach(window, prefs);
    // The hooks may outlive the window: the QPointer then yields null and the functions return
    // early. The captured prefs keep the store alive as long as the hook is set.
    WindowSizing::expandToMain = [guard = QPointer<engine::WindowControl>(window), prefs]() {
        return expandWindowToMain(guard.data(), prefs);
    };
    WindowSizing::shrinkToLogin = [guard = QPointer<engine::WindowControl>(window)]() {
        return shrinkWindowToLogin(guard.data());
    };
}

}  // namespace app
