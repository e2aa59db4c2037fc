/*
 * Computes the zoom transforms for double clicks and zoom steps around a point, relying on Qt
 * applying the left factor of a product first.
 */
#include "features/meeting/widgets/video/share_zoom.h"

#include <algorithm>
#include <cmath>

namespace app::share_zoom {

double maxAxisScale(const QTransform& t) {
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QTransform doubleTapTransform(const QTransform& current, std::optional<QPointF> press) {
    if (maxAxisScale(current) > kDoubleTapResetAbove) return {};
    const QPointF at = press.value_or(QPointF());
    // Scale first, then shift back so that the pressed point stays where it was.
    return QTransform::fromScale(kDoubleTapScale, kDoubleTapScale) *
           QTransform::fromTranslate(-kDoubleTapShift * at.x(), -kDoubleTapShift * at.y());
}

QTransform zoomedAround(const QTransform& transform, QPointF anchor, double factor,
                        double minScale, double maxScale) {
    const double scale = maxAxisScale(transform);
    // A collapsed transform would divide by zero below, so the identity replaces it.
    if (scale <= 0) return {};
    const double target = std::clamp(scale * factor, minScale, maxScale);
    // At scale 5 with factor 1.5 and a maximum of 6, f is only 1.2.
    const double f = target / scale;
    return transform * QTransform::fromTranslate(-anchor.x(), -anchor.y()) *
           QTransform::fromScale(f, f) * QTransform::fromTranslate(anchor.x(), anchor.y());
}

}  // namespace app::share_zoom
