/*
 * Shows a captured picture stretched over the widget and lets the user mark, move and resize a
 * rectangle on it. The mouse handlers turn presses and moves into changes of selection_: a press
 * on a corner handle sets activeHandle_, any other left press goes through the pan methods and
 * mode_. After each change they place the toolbar again and repaint. The selection is kept in
 * widget coordinates, and toImageRect() converts it to picture pixels for the size label and the
 * crop. Confirming encodes the crop as PNG; confirming and cancelling both end in finish(), which
 * emits the result once.
 */
#include "core/screenshot/region_capture_overlay.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/i18n/i18n.h"

namespace app {
namespace {

const QColor kAccent(0x2F, 0x6B, 0xFF);
// Opacity of the black laid over the picture. As alpha values, 0.38 becomes int(96.9) = 96 and
// 0.54 becomes int(137.7) = 137.
constexpr double kMaskWithoutSelection = 0.38;
constexpr double kMaskAroundSelection = 0.54;
constexpr double kOutlineWidth = 1.2;
constexpr double kHandleBorder = 1.5;
constexpr int kToolButtonWidth = 44;
constexpr int kBoxRadius = 4;
constexpr int kHintPadding = 12;
const QColor kDarkBox(0, 0, 0, 0xB3);
constexpr int kLabelFontPixels = 12;
constexpr int kHintFontPixels = 14;

// When |high| lies below |low| the answer is |low|: clampTo(50, 0, -20) gives 0. std::clamp would
// be undefined there, and such a range arises when the overlay is narrower than the box being
// placed.
double clampTo(double value, double low, double high) {
    return std::max(low, std::min(value, high));
}

// Orders the coordinates, so the two points may come in any order: (80, 60) and (20, 90) give left
// 20, top 60, right 80, bottom 90.
QRectF spanned(const QPointF& a, const QPointF& b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QPointF cornerOf(const QRectF& r, RegionCaptureOverlay::DragMode corner) {
    using M = RegionCaptureOverlay::DragMode;
    switch (corner) {
        case M::resizeTL: return r.topLeft();
        case M::resizeTR: return r.topRight();
        case M::resizeBR: return r.bottomRight();
        default: return r.bottomLeft();
    }
}

// The corner that stays fixed while |corner| is dragged.
QPointF oppositeOf(const QRectF& r, RegionCaptureOverlay::DragMode corner) {
    using M = RegionCaptureOverlay::DragMode;
    switch (corner) {
        case M::resizeTL: return r.bottomRight();
        case M::resizeTR: return r.bottomLeft();
        case M::resizeBR: return r.topLeft();
        default: return r.topRight();
    }
}

QToolButton* toolButton(const QString& glyph, const QColor& color, const QString& name,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setFixedSize(kToolButtonWidth, RegionCaptureOverlay::kToolbarHeight);
    button->setCursor(Qt::ArrowCursor);
    // A click on a button must not take the keyboard focus from the overlay, which handles Escape
    // and Enter.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent;"
                                         " color: %1; font-size: 18px; }"
                                         "QToolButton:hover { background: rgba(255,255,255,0.12); }")
                              .arg(color.name()));
    return button;
}

}  // namespace

RegionCaptureOverlay::RegionCaptureOverlay(QImage picture, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)) {
    setObjectName(QStringLiteral("regionCaptureOverlay"));
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // when hovering over a handle.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("regionCaptureToolbar"));
    toolbar_->setFixedSize(kToolbarWidth, kToolbarHeight);
    toolbar_->setAttribute(Qt::WA_StyledBackground);
    toolbar_->setStyleSheet(QStringLiteral("#regionCaptureToolbar { background: rgba(0,0,0,0.8);"
                                           " border-radius: 4px; }"));
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    cancel_ = toolButton(QStringLiteral("\u2715"), Qt::white,
                         QStringLiteral("regionCaptureCancel"), toolbar_);
    confirm_ = toolButton(QStringLiteral("\u2713"), kAccent,
                          QStringLiteral("regionCaptureConfirm"), toolbar_);
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    connect(cancel_, &QToolButton::clicked, this, &RegionCaptureOverlay::cancel);
    connect(confirm_, &QToolButton::clicked, this, &RegionCaptureOverlay::confirm);
    toolbar_->hide();
}

// The picture may have more pixels than the widget has units. A 2560 pixel wide picture on a 1280
// wide overlay gives sx = 2, so x from 100 to 300 becomes 200 to 600. An overlay without area
// answers an empty rectangle instead of dividing by zero.
QRectF RegionCaptureOverlay::toImageRect(const QRectF& rect) const {
    if (width() <= 0 || height() <= 0) return {};
    const double sx = double(picture_.width()) / width();
    const double sy = double(picture_.height()) / height();
    return QRectF(QPointF(rect.left() * sx, rect.top() * sy),
                  QPointF(rect.right() * sx, rect.bottom() * sy));
}

QString RegionCaptureOverlay::sizeLabel() const {
    if (!selection_) return {};
    const QRectF image = toImageRect(*selection_);
    // Compared in picture pixels, unlike in panEnd() and layoutToolbar(), which use widget units.
    if (image.width() < kMinSelection) return {};
    return QStringLiteral("%1 \u00D7 %2")
        .arg(std::lround(image.width()))
        .arg(std::lround(image.height()));
}

// Also false while the overlay itself is hidden, because isVisible() takes the parents into
// account.
bool RegionCaptureOverlay::toolbarShown() const { return toolbar_->isVisible(); }

// A press inside the selection moves it; one outside replaces it with a 1 by 1 square around |p|.
// A click that never becomes a drag leaves that square for panEnd() to measure against
// kMinSelection.
void RegionCaptureOverlay::panStart(const QPointF& p) {
    if (selection_ && selection_->contains(p)) {
        mode_ = DragMode::move;
    } else {
        mode_ = DragMode::draw;
        selection_ = QRectF(p.x() - 0.5, p.y() - 0.5, 1, 1);
    }
    anchor_ = p;
    last_ = p;
}

void RegionCaptureOverlay::panUpdate(const QPointF& p) {
    if (mode_ == DragMode::draw) {
        // Drawing spans from the fixed anchor_ to the pointer, so the drag may go in any
        // direction; moving works from last_ instead.
        selection_ = spanned(anchor_, p);
    } else if (mode_ == DragMode::move && selection_) {
        QRectF moved = selection_->translated(p - last_);
        // Keeps the whole rectangle on the overlay: 300 wide on an overlay of 1000, its left edge
        // stays between 0 and 700.
        moved.moveLeft(clampTo(moved.left(), 0, width() - moved.width()));
        moved.moveTop(clampTo(moved.top(), 0, height() - moved.height()));
        selection_ = moved;
    }
    // Follows the pointer even while the rectangle is held at an edge, so it moves again as soon
    // as the pointer turns back.
    last_ = p;
}

void RegionCaptureOverlay::panEnd() {
    if (selection_ && (selection_->width() < kMinSelection || selection_->height() < kMinSelection))
        selection_.reset();
    mode_ = DragMode::none;
}

void RegionCaptureOverlay::handleDrag(const QPointF& delta, DragMode corner) {
    if (!selection_) return;
    // The opposite corner stays put. With the selection from (100, 100) to (300, 200), dragging
    // the top left by (10, -20) gives (110, 80) to (300, 200). Dragging past the fixed corner
    // flips the rectangle, since spanned() reorders the coordinates.
    const QRectF next = spanned(oppositeOf(*selection_, corner), cornerOf(*selection_, corner) + delta);
    // A step that would make the selection too small is dropped and the earlier one stays.
    if (next.width() < kMinHandleSelection || next.height() < kMinHandleSelection) return;
    selection_ = next;
}

// Needs a selection; the callers check for one first. The square is centred on the corner, so a
// quarter of it lies inside the selection.
QRectF RegionCaptureOverlay::handleRect(DragMode corner) const {
    const QPointF c = cornerOf(*selection_, corner);
    return QRectF(c.x() - kHandleSize / 2.0, c.y() - kHandleSize / 2.0, kHandleSize, kHandleSize);
}

std::optional<RegionCaptureOverlay::DragMode> RegionCaptureOverlay::handleAt(const QPointF& p) const {
    if (!selection_) return std::nullopt;
    // Where handles overlap, the first in this order wins.
    for (DragMode corner : {DragMode::resizeTL, DragMode::resizeTR, DragMode::resizeBR,
                            DragMode::resizeBL}) {
        if (handleRect(corner).contains(p)) return corner;
    }
    return std::nullopt;
}

void RegionCaptureOverlay::confirm() {
    if (finished_ || !selection_) return;
    const QRectF source = toImageRect(*selection_);
    const int w = int(std::lround(source.width()));
    const int h = int(std::lround(source.height()));
    // Too small a crop leaves the overlay open for another try, whereas a failed allocation or
    // encoding below ends it as a cancel.
    if (w < kMinCropPixels || h < kMinCropPixels) return;
    QImage cropped(w, h, QImage::Format_ARGB32_Premultiplied);
    if (cropped.isNull()) return cancel();
    // A new QImage holds uninitialised memory, so it is cleared before anything is drawn on it.
    cropped.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&cropped);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, w, h), picture_, source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !cropped.save(&buffer, "PNG")) return cancel();
    finish(png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png));
}

void RegionCaptureOverlay::cancel() { finish(std::nullopt); }

void RegionCaptureOverlay::finish(std::optional<QByteArray> png) {
    // The capture pops a page when the signal arrives, so a second one, say from Escape after a
    // confirm, could pop a page too many.
    if (finished_) return;
    finished_ = true;
    emit finished(std::move(png));
}

void RegionCaptureOverlay::layoutToolbar() {
    // Drawing and moving set mode_ and so hide the toolbar. Dragging a handle leaves mode_ at
    // none, and the toolbar follows the selection.
    const bool show = selection_ && selection_->width() >= kMinSelection &&
                      selection_->height() >= kMinSelection && mode_ == DragMode::none;
    toolbar_->setVisible(show);
    if (!show) return;
    double top = selection_->bottom() + kToolbarGap;
    // With less than kToolbarReserve left under the selection and its gap, the toolbar goes above
    // it.
    if (top + kToolbarReserve > height()) top = selection_->top() - kToolbarReserve - kToolbarGap;
    // Lines up the right edges, but a selection near the left side must not push the toolbar off
    // the overlay.
    const double left = clampTo(selection_->right() - kToolbarWidth, 0, width() - kToolbarWidth);
    toolbar_->move(int(std::lround(left)), int(std::lround(top)));
    toolbar_->raise();
}

void RegionCaptureOverlay::updateCursor(const QPointF& p) {
    if (!selection_ && mode_ == DragMode::none) return setCursor(Qt::CrossCursor);
    // A handle being dragged keeps its cursor even when the pointer has run ahead of it. The top
    // left and bottom right corners share one diagonal, the other two the opposite one.
    if (const auto corner = activeHandle_ ? activeHandle_ : handleAt(p)) {
        const bool falling = *corner == DragMode::resizeTL || *corner == DragMode::resizeBR;
        return setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    }
    unsetCursor();
}

void RegionCaptureOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) return cancel();
    if (event->button() != Qt::LeftButton) return;
    const QPointF p = event->position();
    // Handles are tested before the selection's inside, because they overlap it; otherwise a press
    // on a handle's inner part would start a move.
    activeHandle_ = handleAt(p);
    if (activeHandle_) {
        last_ = p;
    } else {
        panStart(p);
    }
    layoutToolbar();
    update();
}

void RegionCaptureOverlay::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (event->buttons() & Qt::LeftButton) {
        if (activeHandle_) {
            handleDrag(p - last_, *activeHandle_);
            last_ = p;
            // The dragged corner may have crossed the opposite one.
            activeHandle_ = handleAt(p).value_or(*activeHandle_);
        } else if (mode_ != DragMode::none) {
            panUpdate(p);
        }
        layoutToolbar();
        update();
    }
    updateCursor(p);
}

void RegionCaptureOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (activeHandle_) {
        activeHandle_.reset();
    } else if (mode_ != DragMode::none) {
        panEnd();
    }
    // Comes after panEnd(), which resets mode_ and may drop the selection; the toolbar's
    // visibility depends on both.
    layoutToolbar();
    updateCursor(event->position());
    update();
}

void RegionCaptureOverlay::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape: return cancel();
        case Qt::Key_Return:
        case Qt::Key_Enter: return confirm();
        default: QWidget::keyPressEvent(event);
    }
}

void RegionCaptureOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes the focus on showing, so Escape and Enter work before the first click.
    setFocus(Qt::OtherFocusReason);
}

void RegionCaptureOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutToolbar();
}

void RegionCaptureOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the widget's full area; toImageRect() relies on this same scaling.
    painter.drawImage(QRectF(rect()), picture_);

    painter.setRenderHint(QPainter::Antialiasing);
    if (!selection_) {
        painter.fillRect(rect(), QColor(0, 0, 0, int(255 * kMaskWithoutSelection)));
    } else {
        QPainterPath outside;
        // With the odd-even rule the area inside both rectangles is left unfilled, so the
        // selection shows the picture undimmed.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(rect()));
        outside.addRect(*selection_);
        painter.fillPath(outside, QColor(0, 0, 0, int(255 * kMaskAroundSelection)));
        painter.setPen(QPen(kAccent, kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*selection_);
    }

    QFont labelFont = font();
    labelFont.setPixelSize(kLabelFontPixels);
    painter.setFont(labelFont);
    const QString label = sizeLabel();
    if (!label.isEmpty()) {
        // A non-empty label implies a selection, so selection_ may be dereferenced. The box sits
        // kLabelRise above the selection's top edge and is held inside the overlay when that edge
        // is near the top.
        const QRectF box(clampTo(selection_->left(), 0, width() - kLabelWidth),
                         clampTo(selection_->top() - kLabelRise, 0, height() - kLabelHeight),
                         kLabelWidth, kLabelHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDarkBox);
        painter.drawRoundedRect(box, kBoxRadius, kBoxRadius);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, label);
    }

    // The hint replaces the handles while nothing is selected; the return below is needed because
    // handleRect() dereferences selection_.
    if (!selection_) {
        QFont hintFont = font();
        hintFont.setPixelSize(kHintFontPixels);
        painter.setFont(hintFont);
        const QString hint = app::tr(QStringLiteral("im.screenshotTip"));
        const QRectF text = painter.fontMetrics().boundingRect(hint);
        QRectF box(0, 0, text.width() + 2 * kHintPadding, text.height() + 2 * kHintPadding);
        box.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDarkBox);
        painter.drawRoundedRect(box, kBoxRadius * 2, kBoxRadius * 2);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, hint);
        return;
    }

    // Drawn last, so the white squares cover the outline at the corners.
    painter.setPen(QPen(kAccent, kHandleBorder));
    painter.setBrush(Qt::white);
    for (DragMode corner : {DragMode::resizeTL, DragMode::resizeTR, DragMode::resizeBR,
                            DragMode::resizeBL}) {
        painter.drawRect(handleRect(corner));
    }
}

}  // namespace app
