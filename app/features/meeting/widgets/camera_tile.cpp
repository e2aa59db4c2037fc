/*
 * Shows one camera source of a meeting as a rounded tile with a name strip and an owner toggle. A
 * capture device is found as a video track in the media room by its publication name; another
 * source is played from its address through a stream of the shared pool. Finding a track or
 * opening a stream only stores state, and rebuild() then turns that state into child views,
 * spinner and repaints, so it has to follow each change. The tile paints its background and
 * placeholder itself, while the strip is painted on an overlay above the video.
 */
#include "features/meeting/widgets/camera_tile.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "core/i18n/i18n.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/meeting/widgets/camera_owner_toggle.h"
#include "features/meeting/widgets/monitor_source_pool.h"
#include "features/meeting/widgets/monitor_tile.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/mpv_video_view.h"

namespace app {

namespace {

constexpr int kStripAlpha = 178;  // 70 % black under the name
constexpr int kSpinnerStepMs = 16;
constexpr int kSpinnerStepDegrees = 12;

// All measures are fractions of the box's width, so the icon scales with it. For a box of 100 the
// body is 58 x 44 at (8, 28), the lens runs from x = 70 to 92 and the stroke is 7 wide.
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

// A widget mask for the video views, which would otherwise cover the tile's rounded corners. It
// consists of whole pixels, so its edge is not smoothed.
QRegion roundedRegion(const QSize& size, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

// A null pool means the shared one. The overlay and the toggle are created first because rebuild()
// places and raises both.
CameraTile::CameraTile(CameraTileConfig config, QWidget* parent, MonitorSourcePool* pool)
    : QWidget(parent), config_(std::move(config)), pool_(pool ? pool : &MonitorSourcePool::shared()) {
    setObjectName(QStringLiteral("cameraTile"));
    setCursor(Qt::PointingHandCursor);
    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("cameraNameStrip"));
    // The overlay covers the whole tile, so without this it would swallow the clicks meant for it.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Lets eventFilter() paint the strip without a widget class of its own.
    overlay_->installEventFilter(this);
    toggle_ = new CameraOwnerToggle(config_.isActive, this);
    // Reads config_ at the time of the click, so a callback replaced by setConfig() takes effect.
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (config_.onToggle) config_.onToggle();
    });
    // An offline source or one without an address is a placeholder from the start; a capture
    // device is looked up again when the room changes.
    if (!config_.item.isOnline() || config_.item.playUrl.isEmpty())
        playFailed_ = true;
    else if (isCapture())
        attachTrackByName();
    else
        openStream();
    rebuild();
}

// The listeners go first, so no signal reaches a tile that is being taken apart. A publication
// still held is given back to the pool; if it has already expired there is nothing to release.
CameraTile::~CameraTile() {
    QObject::disconnect(trackListener_);
    QObject::disconnect(streamListener_);
    // The views draw from the track and the player: they go first.
    delete trackView_;
    trackView_ = nullptr;
    delete streamView_;
    streamView_ = nullptr;
    stream_.reset();
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
}

bool CameraTile::isCapture() const {
    return config_.item.sourceType == camera_source_type::kLocalDevice;
}

// Takes over the new configuration but keeps the channel, type, device and address the tile was
// built with. A tile thus stays bound to its source, and showing another one needs another tile.
// Name, online state, callbacks and room do change.
void CameraTile::setConfig(CameraTileConfig config) {
    // Both comparisons have to be made before config_ is overwritten.
    const bool roomChanged = config.room != config_.room;
    const bool versionChanged = config.roomVersion != config_.roomVersion;
    const CameraPlayItem source = config_.item;
    config_ = std::move(config);
    config_.item.channelId = source.channelId;
    config_.item.sourceType = source.sourceType;
    config_.item.localDeviceId = source.localDeviceId;
    config_.item.playUrl = source.playUrl;
    toggle_->setActive(config_.isActive);
    // A new version of the same room only repeats the search, keeping the track and listener. A
    // different room first drops everything taken from the old one.
    if (isCapture() && (roomChanged || versionChanged)) {
        if (roomChanged) letGoOfRoom();
        attachTrackByName();
    }
    rebuild();
}

// listenTrackSubscribed() does nothing while a listener is connected, so removing it here is what
// lets the tile listen to the next room. The view still shows the old track until the caller runs
// rebuild().
void CameraTile::letGoOfRoom() {
    // What was held or listened to belongs to the old room.
    QObject::disconnect(trackListener_);
    trackListener_ = {};
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
    subscribed_.reset();
    setTrack(nullptr);
}

std::shared_ptr<engine::media::RemoteTrackPublication> CameraTile::subscribedPublication() const {
    return subscribed_.lock();
}

bool CameraTile::showsVideo() const {
    return isCapture() ? track_ != nullptr : streamView_ != nullptr;
}

// Applies to streams alone, between opening and the first playing or failed state. A capture
// device that is awaited shows a text instead.
bool CameraTile::showsSpinner() const {
    return !isCapture() && !showsVideo() && !playFailed_ && config_.item.isOnline();
}

// Video, spinner and placeholder exclude one another; an empty key means there is no placeholder
// to paint. An online capture device without a track gives "camera.waitPushing", an online stream
// that failed "camera.playFailed", and a source that is not online "camera.offline".
QString CameraTile::placeholderKey() const {
    if (showsVideo() || showsSpinner()) return {};
    const bool online = config_.item.isOnline();
    if (isCapture())
        return online ? QStringLiteral("camera.waitPushing") : QStringLiteral("camera.offline");
    return online ? QStringLiteral("camera.playFailed") : QStringLiteral("camera.offline");
}

// Empty unless the source is a capture device of this user, and the strip then leaves out the
// state text.
QString CameraTile::ownerStateKey() const {
    if (!isCapture() || !config_.item.isMine(config_.myUserId)) return {};
    return config_.isActive ? QStringLiteral("camera.pushing") : QStringLiteral("camera.notEnabled");
}

// Searches the local participant, then the remote ones, and takes the first match by name. If no
// track is available yet, it leaves a listener for one. Without a room it does nothing, and
// setConfig() tries again once a room arrives.
void CameraTile::attachTrackByName() {
    engine::media::MediaRoom* room = config_.room.get();
    if (!room) return;
    const QString name = MonitorTile::trackName(config_.item);
    // On the owner's computer the track is a local one.
    if (const auto local = room->localParticipant()) {
        for (const auto& publication : local->videoTrackPublications()) {
            if (publication->name() != name) continue;
            // A local publication without a track does not end the search.
            if (auto track = publication->videoTrack()) {
                setTrack(std::move(track));
                return;
            }
        }
    }
    for (const auto& remote : room->remoteParticipants()) {
        for (const auto& publication : remote->videoTrackPublications()) {
            if (publication->name() != name) continue;
            auto remotePublication =
                std::dynamic_pointer_cast<engine::media::RemoteTrackPublication>(publication);
            if (!remotePublication) continue;
            // Held before its track is asked for, since the track may not have arrived yet; the
            // listener then picks it up.
            holdPublication(remotePublication);
            if (auto track = remotePublication->videoTrack()) setTrack(std::move(track));
            else listenTrackSubscribed();
            return;
        }
    }
    listenTrackSubscribed();
}

// Connects at most once, as repeated searches in the same room come through here again.
void CameraTile::listenTrackSubscribed() {
    engine::media::MediaRoom* room = config_.room.get();
    if (!room || trackListener_) return;
    trackListener_ = connect(
        room, &engine::media::MediaRoom::trackSubscribed, this,
        [this](std::shared_ptr<engine::media::MediaTrack> track,
               std::shared_ptr<engine::media::RemoteTrackPublication> publication) {
            if (!publication || publication->name() != MonitorTile::trackName(config_.item)) return;
            // A track of another kind under the same name makes the cast null and is ignored.
            if (auto video = std::dynamic_pointer_cast<engine::media::VideoTrack>(track)) {
                setTrack(std::move(video));
                rebuild();
            }
        });
}

// Keeps the pool's retain and release calls in balance: the same publication is not retained
// twice, and the previous one is released before another is taken. subscribed_ is a weak pointer
// and does not keep the publication alive.
void CameraTile::holdPublication(
    std::shared_ptr<engine::media::RemoteTrackPublication> publication) {
    const auto held = subscribed_.lock();
    if (held == publication) return;
    if (held) pool_->releaseTrack(held);
    subscribed_ = publication;
    pool_->retainTrack(publication);
}

// A refused address or a pool that returns no stream marks the tile as failed, which leads to the
// placeholder. The state is not examined here: the constructor's rebuild() reads it, so a stream
// that is already playing is noticed without a signal.
void CameraTile::openStream() {
    const QString url = config_.item.playUrl.trimmed();
    if (!MonitorTile::isAllowedStreamUrl(url)) {
        qDebug().noquote() << QStringLiteral("[MeetingRoom] camera source %1: address refused")
                                  .arg(config_.item.channelId);
        playFailed_ = true;
        return;
    }
    stream_ = pool_->acquireStream(config_.item.channelId, url);
    if (!stream_) {
        playFailed_ = true;
        return;
    }
    streamListener_ = connect(stream_.get(), &MonitorStream::stateChanged, this, [this] { rebuild(); });
}

// Only stores the track; rebuild() passes it to the view.
void CameraTile::setTrack(std::shared_ptr<engine::media::VideoTrack> track) {
    track_ = std::move(track);
}

// Can be called at any time and repeatedly: views and spinner are created when first needed and
// reused afterwards.
void CameraTile::rebuild() {
    if (isCapture()) {
        if (track_ && !trackView_) {
            trackView_ = new engine::media::VideoView(this);
            trackView_->setObjectName(QStringLiteral("cameraTrackView"));
            trackView_->setFit(engine::media::VideoView::Fit::Contain);
            trackView_->setAttribute(Qt::WA_TransparentForMouseEvents);
            trackView_->show();
        }
        if (trackView_) {
            trackView_->setTrack(track_);
            // Without a track the view is kept but hidden, which uncovers the placeholder painted
            // beneath.
            trackView_->setVisible(track_ != nullptr);
        }
    } else if (stream_) {
        if (stream_->state() == MonitorStream::State::Playing && !streamView_) {
            streamView_ = new MpvVideoView(stream_->player(), this);
            streamView_->setObjectName(QStringLiteral("cameraStreamView"));
            // This view handles the mouse itself, unlike the track view, so its tap is passed on
            // in the same way as a click on the tile.
            connect(streamView_, &MpvVideoView::tapped, this, [this] {
                if (config_.onTap) config_.onTap();
                emit tapped();
            });
            streamView_->show();
        } else if (stream_->state() == MonitorStream::State::Failed) {
            // The player is released; this tile does not try again.
            QObject::disconnect(streamListener_);
            stream_.reset();
            playFailed_ = true;
        }
    }
    if (showsSpinner() && !spinner_) {
        spinner_ = new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, this);
        spinner_->setObjectName(QStringLiteral("cameraTileSpinner"));
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (spinner_) spinner_->setVisible(showsSpinner());
    placeChildren();
    // A newly created view lies on top of its siblings, so the strip is lifted above it and the
    // toggle above the strip.
    overlay_->raise();
    toggle_->raise();
    // The overlay is a widget of its own, so the tile's update() alone is not relied on for a
    // changed name or state.
    overlay_->update();
    update();
}

void CameraTile::placeChildren() {
    for (QWidget* view : {static_cast<QWidget*>(trackView_), static_cast<QWidget*>(streamView_)}) {
        if (!view) continue;
        view->setGeometry(rect());
        // The mask depends on the size and is renewed with each placement.
        view->setMask(roundedRegion(size(), kRadius));
    }
    if (spinner_)
        spinner_->setGeometry((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2,
                              kSpinnerSize, kSpinnerSize);
    overlay_->setGeometry(rect());
    const QSize hint = toggle_->sizeHint();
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
        // Icon, gap and text are centred as one group: 30 + 6 + 14 makes 50, so in a tile 120 high
        // it starts at 35.
        const qreal total = s.iconSize + kIconGap + metrics.height();
        const qreal top = (height() - total) / 2;
        paintCrossedCamera(p, QRectF((width() - s.iconSize) / 2.0, top, s.iconSize, s.iconSize),
                           grey);
        p.setFont(font);
        p.setPen(grey);
        p.drawText(QRectF(4, top + s.iconSize + kIconGap, width() - 8, metrics.height()),
                   Qt::AlignCenter, metrics.elidedText(app::tr(key), Qt::ElideRight, width() - 8));
    }
}

// Paints the strip in place of the overlay's own painting; returning true stops the event there.
bool CameraTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == overlay_ && event->type() == QEvent::Paint) {
        QPainter p(overlay_);
        p.setRenderHint(QPainter::Antialiasing);
        paintNameStrip(p);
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
    // A font height of 16 with a padding of 4 above and below gives a strip of 24 at the bottom
    // edge.
    const int stripHeight = nameMetrics.height() + 2 * s.stripPadV;
    const QRect strip(0, height() - stripHeight, width(), stripHeight);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Cuts the strip to the tile's rounded outline, so its lower corners do not stick out.
    p.setClipPath(clip);
    QLinearGradient fade(0, strip.top(), 0, strip.bottom());
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0, 0, 0, kStripAlpha));
    p.fillRect(strip, fade);
    const qreal y = strip.center().y() + 0.5;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(config_.item.isOnline() ? kOnline : kGrey));
    p.drawEllipse(QRectF(s.stripPadH, y - kDotSize / 2.0, kDotSize, kDotSize));
    int left = s.stripPadH + kDotSize + kDotGap;
    const int right = width() - s.stripPadH;
    const QString stateKey = ownerStateKey();
    QFont stateFont = p.font();
    stateFont.setPixelSize(s.statePx);
    const QString stateText = stateKey.isEmpty() ? QString() : app::tr(stateKey);
    const int stateWidth =
        stateText.isEmpty() ? 0 : QFontMetrics(stateFont).horizontalAdvance(stateText) + kDotGap;
    // The state text has its width reserved first and the name is shortened to the rest: from 20
    // to 180 with a state of 50, gap included, the name gets 110. On a very narrow tile the width
    // stops at 0.
    const QString name = nameMetrics.elidedText(config_.item.name, Qt::ElideRight,
                                                qMax(0, right - left - stateWidth));
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(QRect(left, strip.top(), right - left, strip.height()),
               Qt::AlignVCenter | Qt::AlignLeft, name);
    if (stateText.isEmpty()) return;
    // The state follows the name as drawn, so a short name has it close by rather than at the
    // right edge.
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
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void CameraTile::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on the tile and a left release inside it; dragging off before
    // letting go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!click) return;
    if (config_.onTap) config_.onTap();
    emit tapped();
}

}  // namespace app
