/*
 * Frames the canvas in a white rounded card with a close button floating over it. The canvas fills
 * the layout, while the button stays outside it and is placed by resizeEvent(), which also renews
 * the mask.
 */
#include "features/meeting/whiteboard/whiteboard_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "features/meeting/whiteboard/whiteboard_canvas.h"
#include "shared/widgets/plain_label.h"

namespace app {

WhiteboardCard::WhiteboardCard(WhiteboardCanvas* canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas) {
    setObjectName(QStringLiteral("whiteboardCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Adding the canvas to the layout makes it a child of the card, which then deletes it.
    column->addWidget(canvas_);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("whiteboardClose"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setToolTip(plainToolTip(app::tr(QStringLiteral("whiteboard.close"))));
    close_->setFixedSize(kCloseSize, kCloseSize);
    // Half of the size as radius, 16 for 32 pixels, makes the button a circle.
    close_->setStyleSheet(
        QStringLiteral("QToolButton { background: #EEEEEE; border-radius: %1px; }")
            .arg(kCloseSize / 2));
    connect(close_, &QToolButton::clicked, this, &WhiteboardCard::closeClicked);
    close_->raise();
}

void WhiteboardCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void WhiteboardCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The toolbar and the drawing area keep to the rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // The mask is a fixed region in pixels, so it has to be rebuilt for every size.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // At a width of 400 the button's left edge is at 400 - 8 - 32 = 360.
    close_->move(width() - kCloseRight - kCloseSize, kCloseTop);
    close_->raise();
}

}  // namespace app
