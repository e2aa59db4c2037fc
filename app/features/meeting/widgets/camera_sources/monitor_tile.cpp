/*
 * Shows one camera source inside a bordered tile, with a name strip above the video, and gives the
 * source up while the tile is hidden. Making the source view and starting it are separate steps:
 * the constructor does both, hiding replaces the view with one that is not started, and showing
 * again starts it. source_ is used without null checks, so every path that drops it must put a new
 * one in place, except destruction. Changes reported by the source lead to rebuild(), which syncs
 * it, places the children and repaints.
 */
#include "features/meeting/widgets/camera_sources/monitor_tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

#include "core/i18n/i18n.h"
#include "engine/media/video_track.h"
#include "features/meeting/widgets/camera_sources/camera_source_view.h"
#include "features/meeting/widgets/camera_sources/monitor_source_pool.h"

namespace app {

namespace {

constexpr int kStripHeight = 24;
constexpr int kStripPadding = 8;
constexpr int kStripAlpha = 178;  // 70 % black at the bottom
// About 43 % opaque (110 of 255); used with white for the placeholder's icon and text.
constexpr int kFaintAlpha = 110;

// The source's name on a dark fade along the bottom, with its online dot.
class NameStrip : public QWidget {
public:
    explicit NameStrip(QWidget* parent) : QWidget(parent) {
        // Lets clicks on the name fall through to the tile, which handles taps.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("monitorNameStrip"));
    }
    void set(const QString& name, bool online) {
        name_ = name;
        online_ = online;
        update();
    }
    QString name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, kStripAlpha));
        p.fillRect(rect(), fade);
        const qreal dot = MonitorTile::kDotSize;
        const qreal y = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(online_ ? MonitorTile::kOnlineDot : MonitorTile::kOfflineDot));
        p.drawEllipse(QRectF(kStripPadding, y - dot / 2, dot, dot));
        QFont font = p.font();
        font.setPixelSize(MonitorTile::kNamePx);
        p.setFont(font);
        p.setPen(Qt::white);
        const int left = kStripPadding + MonitorTile::kDotSize + MonitorTile::kDotGap;
        // The text keeps the same padding on the right as the dot has on the left: a 120 px strip
        // gives 120 - 19 - 8 = 93. The lower bound of 0 covers a strip too narrow for any text.
        const QRect text(left, 0, qMax(0, width() - left - kStripPadding), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(name_, Qt::ElideRight, text.width()));
    }

private:
    QString name_;
    bool online_ = false;
};

// Scales everything by the box width alone, so callers pass a square box.
void paintCameraOutline(QPainter& p, const QRectF& box, const QColor& color) {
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
}

}  // namespace

MonitorTile::MonitorTile(MonitorTileConfig config, QWidget* parent, MonitorSourcePool* pool)
    : QWidget(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("monitorTile"));
    // Created before the source, because rebuild() raises and places the strip without checking
    // that it exists.
    auto* strip = new NameStrip(this);
    nameStrip_ = strip;
    strip->set(config_.item.name, config_.item.isOnline());
    // Kept as a member because makeSource() needs the pool again each time the tile is parked.
    pool_ = pool ? pool : &MonitorSourcePool::shared();
    makeSource();
    startSource();
}

void MonitorTile::makeSource() {
    // A remote publication found before its track is subscribed is not waited for here.
    source_ = std::make_unique<CameraSourceView>(
        this, config_.item, pool_,
        CameraSourceView::Options{QStringLiteral("monitorTrackView"),
                                  QStringLiteral("monitorStreamView"), false});
    // Connections end with the view they belong to, so they are made anew for each one.
    connect(source_.get(), &CameraSourceView::changed, this, &MonitorTile::rebuild);
    connect(source_.get(), &CameraSourceView::tapped, this, [this] {
        if (config_.onTap) config_.onTap();
        emit tapped();
    });
}

void MonitorTile::startSource() {
    if (isCapture())
        source_->attachTrack(config_.room.get());
    else
        source_->openStream();
}

void MonitorTile::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window keeps its sources; a hidden area or tile lets go of the player (its
    // connection, decoding and sound) and of the track. Deferred: moving a tile to another
    // strip hides and shows it again in one pass.
    if (event->spontaneous()) return;
    // Passing this as the context drops the call if the tile is destroyed before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [this] {
        // Several hides in one pass queue several calls, and only the first may park. A tile
        // visible again by now keeps its source running.
        if (parked_ || isVisible()) return;
        parked_ = true;
        // Dropped before the replacement is built; the assignment in makeSource() alone would keep
        // the old view, and what it holds, alive until the new one exists.
        source_.reset();
        makeSource();
        rebuild();
    });
}

void MonitorTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing to restart on the first show, or when the tile was hidden and shown again before the
    // deferred call ran.
    if (!parked_) return;
    parked_ = false;
    startSource();
    rebuild();
}

MonitorTile::~MonitorTile() {
    // The views go before the rest of the tile; the held track and stream are let go.
    source_.reset();
}

bool MonitorTile::isCapture() const {
    return source_->isCapture();
}

void MonitorTile::setConfig(MonitorTileConfig config) {
    // Compared before the move, while config_ still holds the old room and version.
    const bool roomChanged = config.room != config_.room;
    const bool versionChanged = config.roomVersion != config_.roomVersion;
    config_ = std::move(config);
    source_->follow(config_.item, config_.room.get(), roomChanged, versionChanged);
    // The header knows the strip only as a QWidget, since its class is local here. The cast holds
    // because the constructor assigns nothing but a NameStrip.
    static_cast<NameStrip*>(nameStrip_)->set(config_.item.name, config_.item.isOnline());
    update();
}

QString MonitorTile::trackName(const CameraPlayItem& item) {
    return CameraSourceView::trackName(item);
}

bool MonitorTile::isAllowedStreamUrl(const QString& url) {
    return CameraSourceView::isAllowedStreamUrl(url);
}

std::shared_ptr<engine::media::VideoTrack> MonitorTile::track() const {
    return source_->track();
}

std::shared_ptr<engine::media::RemoteTrackPublication> MonitorTile::subscribedPublication() const {
    return source_->subscribedPublication();
}

MonitorStream* MonitorTile::stream() const {
    return source_->stream();
}

bool MonitorTile::playFailed() const {
    return source_->playFailed();
}

engine::media::VideoView* MonitorTile::videoView() const {
    return source_->trackView();
}

MpvVideoView* MonitorTile::streamView() const {
    return source_->streamView();
}

bool MonitorTile::showsVideo() const {
    return source_->showsVideo();
}

// A capture device is reported only as waiting or offline. For a network source a failure is
// checked before the online flag, so one that failed and is also offline reads as failed, not
// offline.
QString MonitorTile::placeholderKey() const {
    if (showsVideo()) return {};
    const bool online = config_.item.isOnline();
    if (isCapture())
        return online ? QStringLiteral("camera.waitPushing") : QStringLiteral("camera.offline");
    if (playFailed()) return QStringLiteral("camera.playFailed");
    return online ? QStringLiteral("camera.loading") : QStringLiteral("camera.offline");
}

void MonitorTile::rebuild() {
    source_->sync();
    placeChildren();
    // Has to follow the sync, so that the strip ends up above the source's views.
    nameStrip_->raise();
    update();
}

void MonitorTile::placeChildren() {
    // The 1.5 px border rounds up to an inset of 2, so video does not cover it, and the inner
    // radius becomes 10 - 2 = 8 to keep the corners parallel.
    const int inset = qCeil(kBorderWidth);
    const QRect inner = rect().adjusted(inset, inset, -inset, -inset);
    source_->place(inner, kRadius - inset);
    // QRect::bottom() is the last row inside, hence the + 1. In a 90 px high tile the inner area
    // ends at row 87, so the strip starts at 64 and covers rows 64 to 87.
    nameStrip_->setGeometry(inner.left(), inner.bottom() + 1 - kStripHeight, inner.width(),
                            kStripHeight);
}

void MonitorTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so moving the path in by half the width (0.75) keeps the
    // whole border within the tile.
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2,
                                               -kBorderWidth / 2, -kBorderWidth / 2);
    QColor border = QColor::fromRgba(kBorder);
    border.setAlphaF(kBorderOpacity);
    p.setPen(QPen(border, kBorderWidth));
    p.setBrush(QColor::fromRgba(kFill));
    p.drawRoundedRect(box, kRadius, kRadius);
    const QString key = placeholderKey();
    if (key.isEmpty()) return;
    const QColor faint(255, 255, 255, kFaintAlpha);
    QFont font = p.font();
    font.setPixelSize(kPlaceholderPx);
    const QFontMetrics metrics(font);
    const qreal total = kIconSize + kIconGap + metrics.height();
    // Centres icon and text together: with 12 px text the block is 28 + 4 + 12 = 44, so in a 90 px
    // high tile it starts at 23 and the text at 55.
    const qreal top = (height() - total) / 2;
    paintCameraOutline(p, QRectF((width() - kIconSize) / 2.0, top, kIconSize, kIconSize), faint);
    p.setFont(font);
    p.setPen(faint);
    p.drawText(QRectF(4, top + kIconSize + kIconGap, width() - 8, metrics.height()),
               Qt::AlignCenter, metrics.elidedText(app::tr(key), Qt::ElideRight, width() - 8));
}

void MonitorTile::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void MonitorTile::mousePressEvent(QMouseEvent* event) {
    tap_.press(*event);
    // Stops the press from reaching the parent and ensures that the release comes back to this
    // tile.
    event->accept();
}

void MonitorTile::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release that does not complete a tap ends here, already accepted. Otherwise the callback
    // runs first if there is one, and the signal follows in either case.
    if (!tap_.release(*event, rect())) return;
    if (config_.onTap) config_.onTap();
    emit tapped();
}

}  // namespace app
