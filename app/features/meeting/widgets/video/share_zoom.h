#pragma once

#include <QPointF>
#include <QTransform>
#include <optional>

namespace app::share_zoom {

// Zoom limits of the two zoom-and-pan views.
inline constexpr double kViewMinScale = 1.0;
inline constexpr double kViewMaxScale = 6.0;
inline constexpr double kFullscreenMinScale = 1.0;
inline constexpr double kFullscreenMaxScale = 8.0;

// Double click on the full-screen page: above this scale the picture goes back to whole,
// otherwise it zooms kDoubleTapScale times around the clicked point.
inline constexpr double kDoubleTapResetAbove = 1.05;
inline constexpr double kDoubleTapScale = 2.5;
inline constexpr double kDoubleTapShift = kDoubleTapScale - 1.0;

// The largest scale on either axis of |transform|.
double maxAxisScale(const QTransform& transform);

// The transform after a double click at |press| (the origin when none was recorded).
QTransform doubleTapTransform(const QTransform& current, std::optional<QPointF> press);

// |transform| with its scale kept within [minScale, maxScale], the point |anchor| staying put.
QTransform zoomedAround(const QTransform& transform, QPointF anchor, double factor, double minScale,
                        double maxScale);

}  // namespace app::share_zoom
