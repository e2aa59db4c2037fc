/*
 * Turns local pointer input and peers' points into strokes. Locally, press, move and release drive
 * one stroke at a time, and move returns what it recorded; addRemote clamps a peer's point and
 * applies the limits before storing it. Both paths find the stroke to extend through
 * activeStrokes_, which holds indices into strokes_, so strokes are only appended, and clear
 * empties both together. The canvas size must be set before local input, because positions are
 * stored as fractions of it.
 */
#include "features/meeting/whiteboard/whiteboard_stroke_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {

namespace {

double fraction(double value, double extent) {
    // Written as a negation so that a NaN extent fails too. A QSizeF starts out as -1 by -1, so
    // without a canvas size the result is 0. Otherwise 150 of 600 px gives 0.25 and 700 of 600
    // gives 1.
    if (!(extent > 0) || !std::isfinite(value)) return 0;
    return std::clamp(value / extent, 0.0, 1.0);
}

double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0; }

}  // namespace

WhiteboardStrokeModel::WhiteboardStrokeModel(qint64 uid, Clock clock)
    : uid_(uid), clock_(std::move(clock)) {}

void WhiteboardStrokeModel::setAuthor(const QString& uname, quint32 ucolor) {
    uname_ = uname;
    ucolor_ = ucolor;
}

void WhiteboardStrokeModel::chooseColor(quint32 argb) {
    color_ = argb;
    tool_ = WhiteboardTool::pen;
}

WhiteboardPoint WhiteboardStrokeModel::toPoint(QPointF position, bool isNew) const {
    WhiteboardPoint p;
    p.uid = uid_;
    p.uname = uname_;
    p.ucolor = ucolor_;
    p.x = fraction(position.x(), canvasSize_.width());
    p.y = fraction(position.y(), canvasSize_.height());
    const bool eraser = tool_ == WhiteboardTool::eraser;
    // With a stroke width of 4 the eraser is 12 wide.
    p.sw = eraser ? kEraserWidthFactor * strokeWidth_ : strokeWidth_;
    p.c = eraser ? WhiteboardPoint::kEraserColour : color_;
    p.t = tool_;
    p.isNew = isNew;
    p.ts = clock_();
    return p;
}

void WhiteboardStrokeModel::press(QPointF position) {
    // If a press arrives without a release before it, the new drag must not extend the old stroke.
    activeStrokes_.remove(uid_);
    pressedAt_ = position;
}

QList<WhiteboardStrokeModel::Recorded> WhiteboardStrokeModel::move(QPointF position) {
    QList<Recorded> recorded;
    if (pressedAt_) {
        if (position == *pressedAt_) return recorded;
        // The exchange empties pressedAt_, so the start is recorded once. The same move then goes
        // on to the distance test: after a press at (100, 100), moving to (101, 100) records just
        // the start, and moving to (105, 100) records both points.
        const WhiteboardPoint start = toPoint(*std::exchange(pressedAt_, std::nullopt), true);
        recorded.append({start, recordOwn(start, true)});
    }
    const auto active = activeStroke(uid_);
    if (!active) return recorded;
    const WhiteboardPoint& last = strokes_[*active].constLast();
    // The last point is scaled by the current canvas size, so the distance stays in pixels even
    // after a resize during the stroke.
    const double dx = position.x() - last.x * canvasSize_.width();
    const double dy = position.y() - last.y * canvasSize_.height();
    if (dx * dx + dy * dy < kMinStepPx * kMinStepPx) return recorded;
    const WhiteboardPoint point = toPoint(position, false);
    recorded.append({point, recordOwn(point, false)});
    return recorded;
}

void WhiteboardStrokeModel::release() {
    pressedAt_.reset();
    activeStrokes_.remove(uid_);
}

std::optional<WhiteboardStrokeModel::Added> WhiteboardStrokeModel::addRemote(WhiteboardPoint point) {
    if (point.uid == uid_) return std::nullopt;
    point.x = unit(point.x);
    point.y = unit(point.y);
    point.sw = std::isfinite(point.sw) ? std::clamp(point.sw, 0.0, kMaxRemoteWidth) : 0;
    // A point not marked as new still starts a stroke when its author has none active, for
    // instance after a clear in the middle of a stroke.
    return recordRemote(point, point.isNew || !activeStroke(point.uid));
}

WhiteboardStrokeModel::Added WhiteboardStrokeModel::recordOwn(const WhiteboardPoint& point,
                                                              bool startsStroke) {
    if (startsStroke) {
        strokes_.append(Stroke{point});
        activeStrokes_.insert(uid_, int(strokes_.size()) - 1);
        return Added{int(strokes_.size()) - 1, 0};
    }
    const int index = activeStrokes_.value(uid_);
    strokes_[index].append(point);
    return Added{index, int(strokes_[index].size()) - 1};
}

std::optional<WhiteboardStrokeModel::Added> WhiteboardStrokeModel::recordRemote(
    const WhiteboardPoint& point, bool startsStroke) {
    const qint64 author = point.uid;
    if (startsStroke) {
        // A stroke refused ends the author's current one: its later points must not extend it.
        if (strokeCounts_.value(author) >= kMaxStrokesPerAuthor) {
            activeStrokes_.remove(author);
            return std::nullopt;
        }
        // Tested after the stroke count, because a successful call uses up one point of the
        // author's allowance.
        if (!withinRate(author)) {
            activeStrokes_.remove(author);
            return std::nullopt;
        }
        strokes_.append(Stroke{point});
        ++strokeCounts_[author];
        activeStrokes_.insert(author, int(strokes_.size()) - 1);
        return Added{int(strokes_.size()) - 1, 0};
    }
    const int index = activeStrokes_.value(author, -1);
    if (index < 0 || index >= strokes_.size()) return std::nullopt;
    // A full stroke is refused before withinRate can count the point. It stays active, so further
    // points are dropped and do not open a new stroke.
    if (strokes_[index].size() >= kMaxPointsPerStroke || !withinRate(author)) return std::nullopt;
    strokes_[index].append(point);
    return Added{index, int(strokes_[index].size()) - 1};
}

bool WhiteboardStrokeModel::withinRate(qint64 author) {
    const qint64 now = clock_();
    Window& window = rates_[author];
    // A clock set back also opens a new window; otherwise the author would stay in the old one
    // until the clock caught up. With a window from 5000, the 121st point at 5900 is refused and
    // one at 6000 starts afresh.
    if (now - window.start >= kRateWindowMs || now < window.start) window = Window{now, 0};
    if (window.points >= kMaxPointsPerSecond) return false;
    ++window.points;
    return true;
}

void WhiteboardStrokeModel::clear() {
    strokes_.clear();
    activeStrokes_.clear();
    // rates_ is kept, so clearing the board gives no author a new allowance of points within the
    // same second.
    strokeCounts_.clear();
}

std::optional<int> WhiteboardStrokeModel::activeStroke(qint64 author) const {
    const auto it = activeStrokes_.constFind(author);
    if (it == activeStrokes_.constEnd() || *it < 0 || *it >= strokes_.size()) return std::nullopt;
    return *it;
}

}  // namespace app
