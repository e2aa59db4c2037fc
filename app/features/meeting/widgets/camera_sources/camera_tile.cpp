/*
 * Builds one cell of a camera grid from stacked layers: the tile paints its own background and
 * placeholder, the views of source_ lie above that, and an overlay with the name strip and the
 * owner's toggle stays on top. What is shown is worked out from source_ and config_ on each query,
 * not cached, so the spinner, placeholder and video cannot disagree. Both a changed signal from
 * source_ and a new config end in rebuild(), which syncs, lays out and restacks the children. Taps
 * arrive either through the source's signal or through the tile's own mouse handlers, and both
 * routes call onTap and then emit tapped.
 */
#include "features/meeting/widgets/camera_sources/camera_tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "core/i18n/i18n.h"
#include "engine/media/video_track.h"
#include "features/meeting/widgets/camera_sources/camera_owner_toggle.h"
#include "features/meeting/widgets/camera_sources/camera_source_view.h"
#include "features/meeting/widgets/camera_sources/monitor_source_pool.h"
#include "shared/widgets/busy_spinner.h"

namespace app {

namespace {

constexpr int kStripAlpha = 178;  // 70 % black under the name
constexpr int kSpinnerStepMs = 16;
constexpr int kSpinnerStepDegrees = 12;

// All measures are fractions of the box width, so the box has to be square for the slash to run
// corner to corner. With a 28 px box the stroke is 1.96 px wide, the body ends at 18.48 and the
// lens starts at 19.6.
void paintCrossedCamera(QPainter& p, const QRectF& box, const QColor& color) {
    const qreal s = box.width();
    p.setPen(QPen(color, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF body(box.left() + s * 0.08, box.top() + s * 0.28, s * 0.58, s * 0.44);
    p.drawRoundedRect(body, s * 0.08, s * 0.08);
    QPolygonF lens;
    lens << QPointF(body.right() + s * 0.04, box.top() + s * 0.44)
         << QPointF(box.right() - s * 0.08, box.top() + s * 0.32)
         << QPointF(box.right() - s * 0.08, box.top() + s * 0.68)
         << QPointF(body.right() + s * 0.04, box.top() + s * 0.56);
    p.drawPolygon(lens);
    p.drawLine(QPointF(box.left() + s * 0.1, box.top() + s * 0.1),
               QPointF(box.right() - s * 0.1, box.bottom() - s * 0.1));
}

}  // namespace

CameraTile::CameraTile(CameraTileConfig config, QWidget* parent, MonitorSourcePool* pool)
    : QWidget(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("cameraTile"));
    setCursor(Qt::PointingHandCursor);
    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("cameraNameStrip"));
    // The overlay covers the whole tile, so without this it would take the presses meant for the
    // tile and the views below.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A parent paints beneath its children, so the strip cannot be drawn in paintEvent(); the
    // filter draws it on the overlay instead.
    overlay_->installEventFilter(this);
    toggle_ = new CameraOwnerToggle(config_.isActive, this);
    // The callback is read from config_ at click time, so one passed later to setConfig() works
    // without reconnecting.
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (config_.onToggle) config_.onToggle();
    });
    source_ = std::make_unique<CameraSourceView>(
        this, config_.item, pool ? pool : &MonitorSourcePool::shared(),
        CameraSourceView::Options{QStringLiteral("cameraTrackView"),
                                  QStringLiteral("cameraStreamView")});
    // overlay_ and toggle_ exist by now, which rebuild() relies on: it uses both without a null
    // check.
    connect(source_.get(), &CameraSourceView::changed, this, &CameraTile::rebuild);
    connect(source_.get(), &CameraSourceView::tapped, this, [this] {
        if (config_.onTap) config_.onTap();
        emit tapped();
    });
    // An offline source or one without an address is a placeholder from the start; a capture
    // device is looked up again when the room changes.
    if (!config_.item.isOnline() || config_.item.playUrl.isEmpty())
        source_->markFailed();
    else if (isCapture())
        source_->attachTrack(config_.room.get());
    else
        source_->openStream();
    rebuild();
}

CameraTile::~CameraTile() {
    // The views go before the rest of the tile; the held track and stream are let go.
    source_.reset();
}

bool CameraTile::isCapture() const {
    return source_->isCapture();
}

void CameraTile::setConfig(CameraTileConfig config) {
    // Both comparisons need the old config, so they come before the move replaces it.
    const bool roomChanged = config.room != config_.room;
    const bool versionChanged = config.roomVersion != config_.roomVersion;
    config_ = std::move(config);
    source_->follow(config_.item, config_.room.get(), roomChanged, versionChanged);
    toggle_->setActive(config_.isActive);
    rebuild();
}

std::shared_ptr<engine::media::VideoTrack> CameraTile::track() const {
    return source_->track();
}

std::shared_ptr<engine::media::RemoteTrackPublication> CameraTile::subscribedPublication() const {
    return source_->subscribedPublication();
}

bool CameraTile::playFailed() const {
    return source_->playFailed();
}

bool CameraTile::showsVideo() const {
    return source_->showsVideo();
}

// Only an online network source can spin, and only until it either shows video or fails. A capture
// device without video gets the waiting text instead.
bool CameraTile::showsSpinner() const {
    return !isCapture() && !showsVideo() && !playFailed() && config_.item.isOnline();
}

QString CameraTile::placeholderKey() const {
    if (showsVideo() || showsSpinner()) return {};
    const bool online = config_.item.isOnline();
    if (isCapture())
        return online ? QStringLiteral("camera.waitPushing") : QStringLiteral("camera.offline");
    // With video and the spinner ruled out above, an online network source can only have failed by
    // this point.
    return online ? QStringLiteral("camera.playFailed") : QStringLiteral("camera.offline");
}

// Empty unless the source is a capture device belonging to the current user; paintNameStrip() then
// draws no state text and gives the name the full width.
QString CameraTile::ownerStateKey() const {
    if (!isCapture() || !config_.item.isMine(config_.myUserId)) return {};
    return config_.isActive ? QStringLiteral("camera.pushing") : QStringLiteral("camera.notEnabled");
}

void CameraTile::rebuild() {
    // The queries below read source_, so it is brought up to date before any of them is asked.
    source_->sync();
    // Made the first time it is needed, then hidden and shown rather than deleted. A tile that
    // never waits has none, hence the null checks here and in placeChildren().
    if (showsSpinner() && !spinner_) {
        spinner_ = new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, this);
        spinner_->setObjectName(QStringLiteral("cameraTileSpinner"));
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (spinner_) spinner_->setVisible(showsSpinner());
    placeChildren();
    // The order of the two calls matters: the toggle is raised last so that it ends up above the
    // overlay as well as the views.
    overlay_->raise();
    toggle_->raise();
    overlay_->update();
    update();
}

void CameraTile::placeChildren() {
    source_->place(rect(), kRadius);
    if (spinner_)
        spinner_->setGeometry((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2,
                              kSpinnerSize, kSpinnerSize);
    overlay_->setGeometry(rect());
    const QSize hint = toggle_->sizeHint();
    // Anchored to the top right corner: in a 200 px wide tile a 40 px toggle starts at 200 - 6 -
    // 40 = 154.
    toggle_->setGeometry(width() - kToggleInset - hint.width(), kToggleInset, hint.width(),
                         hint.height());
}

void CameraTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kFill));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    const QString key = placeholderKey();
    if (!key.isEmpty()) {
        const Sizes& s = sizes();
        const QColor grey = QColor::fromRgba(kGrey);
        QFont font = p.font();
        font.setPixelSize(s.placeholderPx);
        const QFontMetrics metrics(font);
        const qreal total = s.iconSize + kIconGap + metrics.height();
        // Icon, gap and text are centred as one block. In a 101 px high grid cell with 13 px text
        // the total is 28 + 6 + 13 = 47, so the icon starts at 27 and the text at 61.
        const qreal top = (height() - total) / 2;
        paintCrossedCamera(p, QRectF((width() - s.iconSize) / 2.0, top, s.iconSize, s.iconSize),
                           grey);
        p.setFont(font);
        p.setPen(grey);
        p.drawText(QRectF(4, top + s.iconSize + kIconGap, width() - 8, metrics.height()),
                   Qt::AlignCenter, metrics.elidedText(app::tr(key), Qt::ElideRight, width() - 8));
    }
}

bool CameraTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == overlay_ && event->type() == QEvent::Paint) {
        // Painting on another widget is allowed here because the filter runs while that widget's
        // own paint event is being delivered.
        QPainter p(overlay_);
        p.setRenderHint(QPainter::Antialiasing);
        paintNameStrip(p);
        // Ends the event here, so the overlay's own paint handler does not run afterwards.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// On the overlay that covers the whole tile, above the video views.
void CameraTile::paintNameStrip(QPainter& p) {
    const Sizes& s = sizes();
    QFont nameFont = p.font();
    nameFont.setPixelSize(s.namePx);
    nameFont.setWeight(QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    const int stripHeight = nameMetrics.height() + 2 * s.stripPadV;
    // The tile's width, height and rect serve as overlay coordinates, which holds because
    // placeChildren() gives the overlay exactly the tile's rect.
    const QRect strip(0, height() - stripHeight, width(), stripHeight);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Keeps the fade inside the rounded bottom corners; the strip itself is a plain rectangle.
    p.setClipPath(clip);
    QLinearGradient fade(0, strip.top(), 0, strip.bottom());
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0, 0, 0, kStripAlpha));
    p.fillRect(strip, fade);
    // QRect::center() names a whole pixel row, and the half moves to the middle of that row: rows
    // 77 to 99 give 88 + 0.5 = 88.5.
    const qreal y = strip.center().y() + 0.5;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(config_.item.isOnline() ? kOnline : kGrey));
    p.drawEllipse(QRectF(s.stripPadH, y - kDotSize / 2.0, kDotSize, kDotSize));
    int left = s.stripPadH + kDotSize + kDotGap;
    const int right = width() - s.stripPadH;
    const QString stateKey = ownerStateKey();
    // Taken from the painter before nameFont is set on it, so the state text does not inherit the
    // medium weight.
    QFont stateFont = p.font();
    stateFont.setPixelSize(s.statePx);
    const QString stateText = stateKey.isEmpty() ? QString() : app::tr(stateKey);
    // The state's width is reserved first, so a long name is shortened and the state stays whole.
    // In a 160 px grid cell the text runs from 20 to 152; a 30 px state reserves 36, leaving the
    // name 96.
    const int stateWidth =
        stateText.isEmpty() ? 0 : QFontMetrics(stateFont).horizontalAdvance(stateText) + kDotGap;
    const QString name = nameMetrics.elidedText(config_.item.name, Qt::ElideRight,
                                                qMax(0, right - left - stateWidth));
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(QRect(left, strip.top(), right - left, strip.height()),
               Qt::AlignVCenter | Qt::AlignLeft, name);
    if (stateText.isEmpty()) return;
    // Measured on the shortened name, so the state follows directly after what is really drawn.
    left += nameMetrics.horizontalAdvance(name) + kDotGap;
    p.setFont(stateFont);
    p.setPen(QColor::fromRgba(config_.isActive ? kOnline : kGrey));
    p.drawText(QRect(left, strip.top(), qMax(0, right - left), strip.height()),
               Qt::AlignVCenter | Qt::AlignLeft, stateText);
}

void CameraTile::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void CameraTile::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from passing on to the parent, and makes this tile the receiver
    // of the matching release.
    tap_.press(*event);
    event->accept();
}

void CameraTile::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!tap_.release(*event, rect())) return;
    if (config_.onTap) config_.onTap();
    emit tapped();
}

}  // namespace app
