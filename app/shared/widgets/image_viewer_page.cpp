/*
 * Shows one picture over black, taken from the memory cache at once or awaited behind a spinner.
 * Both ways end in setImage, which settles the state that paintEvent draws from. Wheel, pinch and
 * drag change one scale and one offset, applied on top of the fitted rectangle, and then pass
 * through updateZoomed. The flag kept there decides whether a tap resets the view or closes the
 * page.
 */
#include "shared/widgets/image_viewer_page.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "core/navigation/root_navigator.h"
#include "shared/widgets/image_cache.h"
#include "shared/widgets/media_close_button.h"
#include "shared/widgets/media_page.h"

namespace app {

namespace {

constexpr int kBrokenIconSize = 64;
constexpr qreal kBrokenIconOpacity = 0.54;
constexpr int kSpinnerSize = 36;
constexpr int kSpinnerStepMs = 30;
// A full turn takes 360 / 12 = 30 steps of 30 ms, about 0.9 s.
constexpr int kSpinnerStepDegrees = 12;
constexpr qreal kWheelZoomPerStep = 1.2;  // one notch of a mouse wheel (120 units)
constexpr qreal kWheelStepUnits = 120.0;
// Zooming in and back out can miss exactly 1 and 0 by a rounding error, which must not leave the
// view counted as zoomed.
constexpr qreal kIdentityTolerance = 1e-6;

void paintBrokenImage(QPainter& p, const QPointF& centre) {
    const qreal s = kBrokenIconSize;
    const QRectF box(centre.x() - s / 2, centre.y() - s / 2, s, s);
    QColor colour(Qt::white);
    colour.setAlphaF(kBrokenIconOpacity);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF frame = box.adjusted(s * 0.12, s * 0.16, -s * 0.12, -s * 0.16);
    p.drawRoundedRect(frame, 4, 4);
    // A mountain and a sun, cut by a crack.
    QPolygonF mountain;
    mountain << QPointF(frame.left() + 4, frame.bottom() - 4)
             << QPointF(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.45)
             << QPointF(frame.left() + frame.width() * 0.6, frame.bottom() - frame.height() * 0.3)
             << QPointF(frame.left() + frame.width() * 0.75, frame.top() + frame.height() * 0.6)
             << QPointF(frame.right() - 4, frame.bottom() - 4);
    p.drawPolyline(mountain);
    p.drawEllipse(QPointF(frame.right() - frame.width() * 0.25, frame.top() + frame.height() * 0.28),
                  s * 0.06, s * 0.06);
    // The crack starts at 0.1 of the box and the frame at 0.16, so it sticks out 3.84 px above and
    // below.
    p.drawLine(QPointF(box.left() + s * 0.2, box.top() + s * 0.1),
               QPointF(box.right() - s * 0.2, box.bottom() - s * 0.1));
}

}  // namespace

void ImageViewerPage::push(QWidget* context, const QString& url) {
    pushMediaPage(new ImageViewerPage(url), context);
}

ImageViewerPage::ImageViewerPage(QString url, QWidget* parent)
    : QWidget(parent), url_(std::move(url)) {
    setObjectName(QStringLiteral("imageViewerPage"));
    // paintEvent fills the whole area itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    closeButton_ = new MediaCloseButton(this);
    connect(closeButton_, &QAbstractButton::clicked, this, &ImageViewerPage::closePage);
    spinner_ = new QTimer(this);
    spinner_->setInterval(kSpinnerStepMs);
    connect(spinner_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + kSpinnerStepDegrees) % 360;
        update();
    });
    spinner_->start();
    // Comes last: a memory hit calls setImage right here, which needs spinner_ to exist and must
    // stop it after its start.
    load();
}

ImageViewerPage::~ImageViewerPage() = default;

void ImageViewerPage::load() {
    if (auto cached = ImageCache::instance().cached(url_)) {
        setImage(*cached);
        return;
    }
    fetchImage();
}

QCoro::Task<void> ImageViewerPage::fetchImage() {
    // The page may be closed and deleted during the wait, so no member is touched after it until
    // this has been checked.
    QPointer<ImageViewerPage> guard(this);
    const QString url = url_;
    const QImage image = co_await ImageCache::instance().load(url);
    // A picture set meanwhile wins over the late download.
    if (guard && loadState_ == LoadState::Loading) setImage(image);
}

void ImageViewerPage::setImage(const QImage& image) {
    image_ = image;
    loadState_ = image.isNull() ? LoadState::Failed : LoadState::Loaded;
    spinner_->stop();
    update();
}

QRectF ImageViewerPage::fittedRect() const {
    if (image_.isNull()) return {};
    // Small pictures are enlarged too. A 2000 x 1000 picture on an 800 x 600 page becomes 800 x
    // 400, placed at (0, 100).
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void ImageViewerPage::zoomBy(qreal factor, QPointF anchor) {
    // A pinch value of -1 or below gives such a factor; it is ignored rather than clamped to
    // kMinScale.
    if (factor <= 0) return;
    const qreal next = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    const qreal applied = next / scale_;
    // Keeps the picture point under |anchor| in place. It uses the ratio left after clamping, so
    // nothing drifts at a limit: at scale 4 a factor of 2 stops at 5 and applies 1.25, and an
    // anchor at 100 with offset 20 gives 100 - 80 * 1.25 = 0.
    offset_ = anchor - (anchor - offset_) * applied;
    scale_ = next;
    updateZoomed();
    update();
}

void ImageViewerPage::panBy(QPointF delta) {
    offset_ += delta;
    updateZoomed();
    update();
}

void ImageViewerPage::resetTransform() {
    scale_ = 1.0;
    offset_ = {};
    updateZoomed();
    update();
}

void ImageViewerPage::updateZoomed() {
    // A picture dragged at scale 1 counts as zoomed as well, so the next tap brings it back
    // instead of closing the page.
    const bool identity = std::abs(scale_ - 1.0) < kIdentityTolerance &&
                          std::abs(offset_.x()) < kIdentityTolerance &&
                          std::abs(offset_.y()) < kIdentityTolerance;
    if (zoomed_ == !identity) return;
    zoomed_ = !identity;
    emit zoomedChanged(zoomed_);
}

void ImageViewerPage::handleTap() {
    if (zoomed_) {
        resetTransform();
    } else {
        closePage();
    }
}

void ImageViewerPage::closePage() {
    emit closeRequested();
    closeMediaPage(this);
}

void ImageViewerPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    switch (loadState_) {
    case LoadState::Loading: {
        const QRectF box(centre.x() - kSpinnerSize / 2.0, centre.y() - kSpinnerSize / 2.0,
                         kSpinnerSize, kSpinnerSize);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree and grow counterclockwise; the minus sign makes the
        // three-quarter arc turn clockwise.
        p.drawArc(box, -spinnerAngle_ * 16, 270 * 16);
        break;
    }
    case LoadState::Failed:
        paintBrokenImage(p, centre);
        break;
    case LoadState::Loaded: {
        p.save();
        // Translating before scaling puts a fitted point p at offset_ + p * scale_, as zoomBy
        // assumes. The other order would scale the offset too.
        p.translate(offset_);
        p.scale(scale_, scale_);
        p.drawImage(fittedRect(), image_);
        p.restore();
        break;
    }
    }
}

void ImageViewerPage::resizeEvent(QResizeEvent*) {
    closeButton_->placeIn(size());
}

void ImageViewerPage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragged_ = false;
    pressPos_ = lastPos_ = event->position();
}

void ImageViewerPage::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    // Shorter moves still count as a tap. lastPos_ follows them all the same, so the picture does
    // not jump when the drag begins, and dragged_ stays set even if the pointer returns to its
    // start.
    if (!dragged_ &&
        (event->position() - pressPos_).manhattanLength() >= QApplication::startDragDistance())
        dragged_ = true;
    if (dragged_) panBy(event->position() - lastPos_);
    lastPos_ = event->position();
}

void ImageViewerPage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (!dragged_) handleTap();
}

void ImageViewerPage::wheelEvent(QWheelEvent* event) {
    const qreal steps = event->angleDelta().y() / kWheelStepUnits;
    // The power makes equal turns in and out cancel: 120 units give 1.2, 240 give 1.44 and -120
    // give 1 / 1.2.
    if (steps != 0) zoomBy(std::pow(kWheelZoomPerStep, steps), event->position());
    event->accept();
}

bool ImageViewerPage::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a relative change, so 0.1 means a factor of 1.1; its position
            // is on the screen, while zoomBy wants widget coordinates.
            zoomBy(1.0 + gesture->value(), mapFromGlobal(gesture->globalPosition()));
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace app
