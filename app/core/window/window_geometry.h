#pragma once

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

namespace engine {
class PreferenceStore;
class WindowControl;
}  // namespace engine

namespace app {

// The main window's two shapes and its remembered bounds. Sizes and positions are logical pixels in
// window control's screen coordinates.
inline constexpr QSize kMainWindowMinimumSize{760,
                                              520};  // also the smallest size saved or restored
inline constexpr QSize kMainWindowDefaultSize{960, 640};
inline constexpr QSize kSignInWindowSize{280, 420};
inline constexpr QSize kSignInWindowMinimumSize{260, 400};
// How far a window's top-left corner may lie above or left of a display and still count as on it.
inline constexpr int kOnScreenTolerance = 100;

inline constexpr auto kWindowWidthKey = "window_geometry_width";
inline constexpr auto kWindowHeightKey = "window_geometry_height";
inline constexpr auto kWindowXKey = "window_geometry_x";
inline constexpr auto kWindowYKey = "window_geometry_y";

// The main window's bounds as remembered: a size, and a position when one was saved.
struct MainWindowGeometry {
    QSize size = kMainWindowDefaultSize;
    std::optional<QPoint> position;

    friend bool operator==(const MainWindowGeometry&, const MainWindowGeometry&) = default;
};

// The size holds when width and height are both there and at least the minimum, else the default;
// the position holds when x and y are both there, whatever the size.
MainWindowGeometry mainWindowGeometryFrom(std::optional<double> width, std::optional<double> height,
                                          std::optional<double> x, std::optional<double> y);
// The saved geometry in |prefs|; the default size and no position without a store.
MainWindowGeometry loadSavedMainWindowGeometry(
    const std::shared_ptr<engine::PreferenceStore>& prefs);

// A display's visible area: the part not taken by task bars, or the whole display when it reports
// none.
QRect displayVisibleArea(const QRect& available, const QRect& full);
// Whether a window whose top-left corner is |topLeft| counts as on a display with |visibleArea|.
bool isOnDisplay(const QPoint& topLeft, const QRect& visibleArea);
bool isOnAnyDisplay(const QPoint& topLeft, const QList<QRect>& visibleAreas);
// The visible areas of the displays attached now.
QList<QRect> currentDisplayAreas();

// Centres the window when no display holds it. Nothing happens without displays.
void ensureWindowOnScreen(engine::WindowControl* window);
void ensureWindowOnScreen(engine::WindowControl* window, const QList<QRect>& displayAreas);

// Start-up: the main window at |geometry| (centred when it has no position, brought back on screen
// when its position lies off every display), minimum 760 x 520.
void prepareMainWindow(engine::WindowControl* window, const MainWindowGeometry& geometry);
// Start-up without a session: the sign-in window, 280 x 420 centred, minimum 260 x 400.
void prepareSignInWindow(engine::WindowControl* window);

// After sign-in: the saved main-window size (or the default), centred, and the saver started.
QCoro::Task<void> expandWindowToMain(engine::WindowControl* window,
                                     std::shared_ptr<engine::PreferenceStore> prefs);
// At sign-out: the saver stopped first, then the sign-in size, centred.
QCoro::Task<void> shrinkWindowToLogin(engine::WindowControl* window);

// Hands the main window and the store to the geometry saver and fills the window-sizing hooks
// (window_sizing.h) that sign-in and sign-out call.
void installWindowGeometry(engine::WindowControl* window,
                           std::shared_ptr<engine::PreferenceStore> prefs);

}  // namespace app
