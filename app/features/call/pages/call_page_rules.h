#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include "features/call/models/call_state.h"

namespace app {

// The call page's picture-in-picture: its size and where it sits until first dragged.
inline constexpr QSizeF kCallPipSize{96, 136};
inline constexpr qreal kCallPipRightMargin = 16;
inline constexpr qreal kCallPipTop = 60;

// Whole minutes and the seconds left, two digits at least each: 65 -> "01:05", 3725 -> "62:05".
QString formatCallDuration(int seconds);
// The line under the peer's name: what the call waits for, its time, or why it ended.
QString callStatusText(const CallState& state);

QPointF defaultPipOffset(QSizeF page);
// Keeps the picture-in-picture inside the page (a page smaller than it pins it to the corner).
QPointF clampPipOffset(QPointF offset, QSizeF page);

// The three waiting dots: dot |index| at the animation value |value| (0..1) is bright while its
// own phase is in the first 30 %.
qreal callDotOpacity(qreal value, int index);

}  // namespace app
