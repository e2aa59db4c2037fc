/*
 * Draws a white cross in a fixed square button, with a translucent disc behind it while pressed,
 * and moves that button to the top right corner of a page whose size the caller passes in.
 */
#include "shared/widgets/media_close_button.h"

#include <QPainter>

namespace app {

namespace {
constexpr qreal kGlyphFraction = 0.5;
constexpr qreal kStrokeWidth = 2.4;
constexpr int kPressedAlpha = 60;
}  // namespace

MediaCloseButton::MediaCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(kBoxSize, kBoxSize);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("mediaCloseButton"));
}

void MediaCloseButton::placeIn(const QSize& pageSize) {
    // The icon box sits kTopInset below the top and kRightInset from the right edge.
    const int slack = (kBoxSize - kIconSize) / 2;
    // With a 44 box around a 28 icon the slack is 8, so a page 400 wide puts the button at x 352,
    // y 0.
    move(pageSize.width() - kRightInset - kIconSize - slack, kTopInset - slack);
    raise();
}

void MediaCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, kPressedAlpha));
        p.drawEllipse(QRectF(rect()));
    }
    // Half the cross's extent: 28 * 0.5 / 2 = 7, so it spans 14 each way.
    const qreal half = kIconSize * kGlyphFraction / 2;
    const QPointF c = QRectF(rect()).center();
    p.setPen(QPen(Qt::white, kStrokeWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
    p.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
}

}  // namespace app
