/*
 * Shows one camera source as a tile, in one of two ways fixed by its source type. A capture source
 * looks for a room track with the matching name; the others open a stream from the pool. Both
 * paths lead to rebuild(), which creates the view once there is something to draw, places it and
 * keeps the name strip on top. Until then paintEvent() draws a placeholder. Signals from the room
 * or the stream bring later changes, and a publication retained in the pool has to be released
 * again.
 */
#include "features/meeting/widgets/monitor_tile.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/i18n/i18n.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/meeting/services/meeting_media_options.h"
#include "features/meeting/widgets/monitor_source_pool.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"

namespace app {

namespace {

constexpr int kStripHeight = 24;
constexpr int kStripPadding = 8;
constexpr int kStripAlpha = 178;  // 70 % black at the bottom
constexpr int kFaintAlpha = 110;
constexpr int kSourceTypeCapture = 4;

// The source's name on a dark fade along the bottom, with its online dot.
class NameStrip : public QWidget {
public:
    explicit NameStrip(QWidget* parent) : QWidget(parent) {
        // Clicks pass through the strip to the tile below, which handles the tap.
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
        // The text starts after the padding, the dot and the gap; qMax keeps its width from going
        // negative in a very narrow tile.
        const QRect text(left, 0, qMax(0, width() - left - kStripPadding), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(name_, Qt::ElideRight, text.width()));
    }

private:
    QString name_;
    bool online_ = false;
};

// The shape is given in fractions of the box width, and the box is taken to be square. At 100 wide
// the body spans x 8 to 66 and the lens x 70 to 92.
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

QRegion roundedRegion(const QSize& size, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

// Passing no pool selects the shared one. The tile does not own its pool, which must outlive it
// because the destructor may still release a publication there.
MonitorTile::MonitorTile(MonitorTileConfig config, QWidget* parent, MonitorSourcePool* pool)
    : QWidget(parent), config_(std::move(config)), pool_(pool ? pool : &MonitorSourcePool::shared()) {
    setObjectName(QStringLiteral("monitorTile"));
    // The strip has to exist before a source is attached, since rebuild() raises and places it
    // without a null check.
    auto* strip = new NameStrip(this);
    nameStrip_ = strip;
    strip->set(config_.item.name, config_.item.isOnline());
    if (config_.item.sourceType == kSourceTypeCapture)
        attachMonitorTrack();
    else
        openStream();
}

MonitorTile::~MonitorTile() {
    // Both listeners go first, so no signal can call rebuild() while the views are being taken
    // down.
    QObject::disconnect(trackListener_);
    QObject::disconnect(streamListener_);
    // The views draw from the track and the player: they go first.
    delete trackView_;
    trackView_ = nullptr;
    delete streamView_;
    streamView_ = nullptr;
    stream_.reset();
    // The tile holds the publication weakly; if it has already gone, there is nothing to release.
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
}

void MonitorTile::setConfig(MonitorTileConfig config) {
    // Both comparisons must come before the move below, which overwrites the old values.
    const bool roomChanged = config.room != config_.room;
    const bool versionChanged = config.roomVersion != config_.roomVersion;
    // The tile stays the one source it was made for; its name and status may change.
    const CameraPlayItem source = config_.item;
    config_ = std::move(config);
    config_.item.channelId = source.channelId;
    config_.item.sourceType = source.sourceType;
    config_.item.localDeviceId = source.localDeviceId;
    config_.item.playUrl = source.playUrl;
    static_cast<NameStrip*>(nameStrip_)->set(config_.item.name, config_.item.isOnline());
    // A new version of the same room only repeats the search, keeping the listener and the present
    // track. A new room drops them first, so a track of the old room cannot stay on screen.
    if (config_.item.sourceType == kSourceTypeCapture && (roomChanged || versionChanged)) {
        if (roomChanged) {
            // What was held or listened to belongs to the old room.
            QObject::disconnect(trackListener_);
            trackListener_ = {};
            if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
            subscribed_.reset();
            setTrack(nullptr);
        }
        attachMonitorTrack();
    }
    update();
}

// This name is what ties a camera source to its track, so the publishing side has to build it from
// the same channel and device ids.
QString MonitorTile::trackName(const CameraPlayItem& item) {
    return meeting_media::monitorVideoName(item.channelId, item.localDeviceId);
}

bool MonitorTile::isAllowedStreamUrl(const QString& url) {
    return MpvPlayer::isAllowedSource(url, MonitorSourcePool::allowedSchemes());
}

std::shared_ptr<engine::media::RemoteTrackPublication> MonitorTile::subscribedPublication() const {
    return subscribed_.lock();
}

bool MonitorTile::showsVideo() const {
    return config_.item.sourceType == kSourceTypeCapture ? track_ != nullptr : streamView_ != nullptr;
}

// An empty key means video is shown and no placeholder is drawn. For a stream, a failure outranks
// the online state: a failed source that is online reads "camera.playFailed", not
// "camera.loading".
QString MonitorTile::placeholderKey() const {
    if (showsVideo()) return {};
    const bool online = config_.item.isOnline();
    if (config_.item.sourceType == kSourceTypeCapture)
        return online ? QStringLiteral("camera.waitPushing") : QStringLiteral("camera.offline");
    if (playFailed_) return QStringLiteral("camera.playFailed");
    return online ? QStringLiteral("camera.loading") : QStringLiteral("camera.offline");
}

// Searches the local participant first, then the remote ones, and stops at the first usable match.
// A local publication that has no track yet does not end the search. Only when nothing matched
// does the tile start listening for tracks that arrive later.
void MonitorTile::attachMonitorTrack() {
    engine::media::MediaRoom* room = config_.room.get();
    if (!room) return;
    const QString name = trackName(config_.item);
    // On the owner's computer the track is a local one.
    if (const auto local = room->localParticipant()) {
        for (const auto& publication : local->videoTrackPublications()) {
            if (publication->name() != name) continue;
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
            // The publication is retained even when its track is not there yet.
            holdPublication(remotePublication);
            if (auto track = remotePublication->videoTrack()) setTrack(std::move(track));
            return;
        }
    }
    // setConfig() can run this search many times; one connection is enough, and a second would
    // handle each new track twice.
    if (trackListener_) return;
    trackListener_ = connect(
        room, &engine::media::MediaRoom::trackSubscribed, this,
        [this](std::shared_ptr<engine::media::MediaTrack> track,
               std::shared_ptr<engine::media::RemoteTrackPublication> publication) {
            // The signal reports the subscribed tracks of the whole room, so other names are
            // dropped here, and the cast below drops a track that is not video.
            if (!publication || publication->name() != trackName(config_.item)) return;
            if (auto video = std::dynamic_pointer_cast<engine::media::VideoTrack>(track))
                setTrack(std::move(video));
        });
}

// Keeps at most one publication retained. Finding the same one again returns early, so repeated
// searches do not add a second retain that the single release in the destructor would not balance.
void MonitorTile::holdPublication(
    std::shared_ptr<engine::media::RemoteTrackPublication> publication) {
    const auto held = subscribed_.lock();
    if (held == publication) return;
    if (held) pool_->releaseTrack(held);
    subscribed_ = publication;
    pool_->retainTrack(publication);
}

// An empty address is not counted as a failure, so the placeholder keeps following the online
// state. A refused address or a missing stream sets playFailed_.
void MonitorTile::openStream() {
    const QString url = config_.item.playUrl.trimmed();
    if (url.isEmpty()) return;
    if (!isAllowedStreamUrl(url)) {
        // The log names the channel id and leaves the address out.
        qDebug().noquote() << QStringLiteral("[MeetingRoom] camera source %1: address refused")
                                  .arg(config_.item.channelId);
        playFailed_ = true;
        rebuild();
        return;
    }
    stream_ = pool_->acquireStream(config_.item.channelId, url);
    if (!stream_) {
        playFailed_ = true;
        rebuild();
        return;
    }
    streamListener_ = connect(stream_.get(), &MonitorStream::stateChanged, this, [this] { rebuild(); });
    // The stream may already be playing or failed when it is handed over, so its state is read
    // once now instead of waiting for the next signal.
    rebuild();
}

void MonitorTile::setTrack(std::shared_ptr<engine::media::VideoTrack> track) {
    if (track == track_) return;
    track_ = std::move(track);
    rebuild();
}

void MonitorTile::rebuild() {
    if (config_.item.sourceType == kSourceTypeCapture) {
        // The view is made on the first track and then reused: a later track is swapped in, and a
        // null one hides it.
        if (track_ && !trackView_) {
            trackView_ = new engine::media::VideoView(this);
            trackView_->setObjectName(QStringLiteral("monitorTrackView"));
            trackView_->setFit(engine::media::VideoView::Fit::Contain);
            trackView_->setAttribute(Qt::WA_TransparentForMouseEvents);
            trackView_->show();
        }
        if (trackView_) {
            trackView_->setTrack(track_);
            trackView_->setVisible(track_ != nullptr);
        }
    } else if (stream_) {
        if (stream_->state() == MonitorStream::State::Playing && !streamView_) {
            streamView_ = new MpvVideoView(stream_->player(), this);
            streamView_->setObjectName(QStringLiteral("monitorStreamView"));
            // The stream view reports taps itself, so they are passed on here in the same order as
            // in mouseReleaseEvent(): callback first, then signal.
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
    placeChildren();
    // A newly created child is stacked above its older siblings and would cover the name.
    nameStrip_->raise();
    update();
}

void MonitorTile::placeChildren() {
    // Rounded up so the views never cover the border: a width of 1.5 would give an inset of 2. The
    // mask radius shrinks by the same amount to follow the inside of the corners.
    const int inset = qCeil(kBorderWidth);
    const QRect inner = rect().adjusted(inset, inset, -inset, -inset);
    for (QWidget* view : {static_cast<QWidget*>(trackView_), static_cast<QWidget*>(streamView_)}) {
        if (!view) continue;
        view->setGeometry(inner);
        view->setMask(roundedRegion(inner.size(), kRadius - inset));
    }
    // QRect::bottom() is the last row inside, hence the + 1. With top 2 and height 100 it is 101,
    // so the strip starts at 78 and ends flush with the area.
    nameStrip_->setGeometry(inner.left(), inner.bottom() + 1 - kStripHeight, inner.width(),
                            kStripHeight);
}

void MonitorTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so the box moves in by half the border width; otherwise the
    // outer half would be cut off.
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
    // Icon, gap and text are centred as one block: a total of 60 in a tile 100 high starts at 20.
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
    // Accepting the press keeps it from going on to the parent widget.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MonitorTile::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs a left press and a left release inside the tile, so dragging out before letting
    // go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!click) return;
    // The callback must not delete the tile directly, because the signal is emitted on it right
    // afterwards.
    if (config_.onTap) config_.onTap();
    emit tapped();
}

}  // namespace app
