/*
 * Holds the call page's calculations apart from its widgets: the status line for a call state, the
 * small picture's place within a page of a given size, and the brightness of the waiting dots.
 * Nothing is kept between calls.
 */
#include "features/call/pages/call_page_rules.h"

#include <algorithm>
#include <cmath>

#include "core/i18n/i18n.h"

namespace app {

namespace {

constexpr qreal kDotOffsets[] = {0, 0.33, 0.66};
constexpr qreal kDotBrightSpan = 0.3;
constexpr qreal kDotBright = 0.9;
constexpr qreal kDotDim = 0.35;

}  // namespace

// 125 gives "02:05". Minutes do not roll over into hours, so 3725 gives "62:05"; a negative count
// shows as "00:00".
QString formatCallDuration(int seconds) {
    const int s = std::max(seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString callStatusText(const CallState& state) {
    switch (state.phase) {
        case CallPhase::idle:
            return QString();
        case CallPhase::calling:
            return app::tr(QStringLiteral("call.waitingAccept"));
        case CallPhase::ringing:
            return app::tr(QStringLiteral("call.inviteYou"));
        case CallPhase::connecting:
            return app::tr(QStringLiteral("call.connecting"));
        case CallPhase::active:
            return formatCallDuration(state.elapsedSeconds);
        case CallPhase::ended:
            return state.endReason.isEmpty() ? app::tr(QStringLiteral("call.ended"))
                                             : state.endReason;
    }
    return QString();
}

QPointF defaultPipOffset(QSizeF page) {
    return {page.width() - kCallPipSize.width() - kCallPipRightMargin, kCallPipTop};
}

QPointF clampPipOffset(QPointF offset, QSizeF page) {
    // std::clamp needs an upper bound no lower than 0, so on a page narrower than the picture it
    // sits at x = 0.
    const qreal maxX = std::max<qreal>(0, page.width() - kCallPipSize.width());
    const qreal maxY = std::max<qreal>(0, page.height() - kCallPipSize.height());
    return {std::clamp<qreal>(offset.x(), 0, maxX), std::clamp<qreal>(offset.y(), 0, maxY)};
}

qreal callDotOpacity(qreal value, int index) {
    // The second fmod lifts negative results into 0 to 1: value 0.1 at index 1 gives -0.23, then
    // 0.77, which is dim. The index must be 0, 1 or 2.
    const qreal phase = std::fmod(std::fmod(value - kDotOffsets[index], 1.0) + 1.0, 1.0);
    return phase < kDotBrightSpan ? kDotBright : kDotDim;
}

}  // namespace app
