#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "features/meeting/whiteboard/whiteboard_point.h"
#include "features/meeting/whiteboard/whiteboard_tool.h"

namespace app {

// Everything on the board, own and remote strokes in the order they started, with each author's
// current stroke. Peers are bounded: so many strokes each, so many points a stroke and so many
// points a second; what goes beyond is dropped. The local pen is not: it records every point the
// 2-px rule lets through. Pure but for the injected clock.
class WhiteboardStrokeModel {
public:
    using Stroke = QList<WhiteboardPoint>;
    using Clock = std::function<qint64()>;  // ms since the epoch

    static constexpr double kMinStepPx = 2;  // a smaller move records no point
    static constexpr double kEraserWidthFactor = 3;
    static constexpr double kDefaultWidth = 4;
    static constexpr double kMaxRemoteWidth = 64;
    static constexpr int kMaxStrokesPerAuthor = 500;
    static constexpr int kMaxPointsPerStroke = 2000;
    static constexpr int kMaxPointsPerSecond = 120;  // per author
    static constexpr qint64 kRateWindowMs = 1000;

    // Where a recorded point went: its stroke and its index there.
    struct Added {
        int stroke = 0;
        int point = 0;
        bool operator==(const Added&) const = default;
    };
    // A local point to send, and where it went.
    struct Recorded {
        WhiteboardPoint point;
        Added at;
    };

    WhiteboardStrokeModel(qint64 uid, Clock clock);

    void setAuthor(const QString& uname, quint32 ucolor);
    void setCanvasSize(QSizeF size) { canvasSize_ = size; }
    QSizeF canvasSize() const { return canvasSize_; }

    WhiteboardTool tool() const { return tool_; }
    quint32 color() const { return color_; }
    double strokeWidth() const { return strokeWidth_; }
    void setTool(WhiteboardTool tool) { tool_ = tool; }
    // Choosing a colour goes back to the pen; choosing a width keeps the tool.
    void chooseColor(quint32 argb);
    void setStrokeWidth(double width) { strokeWidth_ = width; }

    // Local input, in the drawing area's pixels. A press records nothing yet: a click that does
    // not move starts no stroke. The first move away from the press starts the stroke at the
    // press; after that a move records a point once it is 2 px from the last one. What a move
    // recorded is to be sent in order.
    void press(QPointF position);
    QList<Recorded> move(QPointF position);
    void release();

    // A peer's point (its author already checked by the channel); none when it was dropped.
    std::optional<Added> addRemote(WhiteboardPoint point);
    void clear();

    const QList<Stroke>& strokes() const { return strokes_; }
    std::optional<int> activeStroke(qint64 author) const;

    WhiteboardPoint toPoint(QPointF position, bool isNew) const;

private:
    Added recordOwn(const WhiteboardPoint& point, bool startsStroke);
    std::optional<Added> recordRemote(const WhiteboardPoint& point, bool startsStroke);
    bool withinRate(qint64 author);

    qint64 uid_;
    Clock clock_;
    QString uname_;
    quint32 ucolor_ = WhiteboardPoint::kBlack;
    WhiteboardTool tool_ = WhiteboardTool::pen;
    quint32 color_ = WhiteboardPoint::kBlack;
    double strokeWidth_ = kDefaultWidth;
    QSizeF canvasSize_;
    QList<Stroke> strokes_;
    QHash<qint64, int> activeStrokes_;
    QHash<qint64, int> strokeCounts_;
    struct Window {
        qint64 start = 0;
        int points = 0;
    };
    QHash<qint64, Window> rates_;
    std::optional<QPointF> pressedAt_;  // a press that has not moved yet
};

}  // namespace app
