/*
 * Keeps the live picture of one camera source, taken either from a media-room track or from a
 * pooled player stream. Changes run in two steps: a new track or stream state is stored and
 * announced through changed, then the host calls sync to create or update the widgets and place to
 * position them. attachTrack searches the local participant first, then the remote ones, and
 * otherwise listens for a later subscription. The held remote publication is counted in the pool,
 * so every path that lets go of it also has to release it there.
 */
#include "features/meeting/widgets/camera_sources/camera_source_view.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QRegion>
#include <QWidget>

#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/meeting/services/meeting_media_options.h"
#include "features/meeting/widgets/camera_sources/monitor_source_pool.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"

namespace app {

namespace {

// Masks are in a widget's own coordinates, so the region starts at 0,0 wherever the view sits in
// its host.
QRegion roundedRegion(const QSize& size, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

constexpr int kSoundButton = 22;
constexpr int kSoundIcon = 14;
constexpr int kSoundInset = 4;

// A loudspeaker, crossed out while muted.
QIcon soundIcon(bool muted) {
    // Twice the pixels at a ratio of 2: the drawing below uses 14-unit coordinates on a 28-pixel
    // image and stays sharp on dense screens.
    QPixmap pixmap(kSoundIcon * 2, kSoundIcon * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = kSoundIcon;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(s * 0.1, s * 0.35), QPointF(s * 0.3, s * 0.35),
                             QPointF(s * 0.55, s * 0.12), QPointF(s * 0.55, s * 0.88),
                             QPointF(s * 0.3, s * 0.65), QPointF(s * 0.1, s * 0.65)}));
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (muted) {
        p.drawLine(QPointF(s * 0.68, s * 0.36), QPointF(s * 0.94, s * 0.64));
        p.drawLine(QPointF(s * 0.94, s * 0.36), QPointF(s * 0.68, s * 0.64));
    } else {
        // Qt counts arc angles in sixteenths of a degree: this starts at -60 degrees and sweeps
        // 120, giving a wave open towards the speaker.
        p.drawArc(QRectF(s * 0.45, s * 0.3, s * 0.3, s * 0.4), -60 * 16, 120 * 16);
        p.drawArc(QRectF(s * 0.4, s * 0.15, s * 0.5, s * 0.7), -60 * 16, 120 * 16);
    }
    return QIcon(pixmap);
}

}  // namespace

CameraSourceView::CameraSourceView(QWidget* host, const CameraPlayItem& source,
                                   MonitorSourcePool* pool, Options options)
    : host_(host), source_(source), pool_(pool), options_(std::move(options)) {}

CameraSourceView::~CameraSourceView() {
    // Disconnecting first keeps a signal raised during the teardown from reaching a
    // half-dismantled object.
    QObject::disconnect(trackListener_);
    QObject::disconnect(goneListener_);
    QObject::disconnect(localGoneListener_);
    QObject::disconnect(streamListener_);
    // The views draw from the track and the player: they go first.
    delete trackView_;
    trackView_ = nullptr;
    delete streamView_;
    streamView_ = nullptr;
    delete soundButton_;
    soundButton_ = nullptr;
    stream_.reset();
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
}

QString CameraSourceView::trackName(const CameraPlayItem& item) {
    return meeting_media::monitorVideoName(item.channelId, item.localDeviceId);
}

bool CameraSourceView::isAllowedStreamUrl(const QString& url) {
    return MpvPlayer::isAllowedSource(url, MonitorSourcePool::allowedSchemes());
}

bool CameraSourceView::isCapture() const {
    return source_.sourceType == camera_source_type::kLocalDevice;
}

std::shared_ptr<engine::media::RemoteTrackPublication>
CameraSourceView::subscribedPublication() const {
    return subscribed_.lock();
}

bool CameraSourceView::showsVideo() const {
    // A stream counts as showing only once sync has made its view, which happens on Playing; a
    // capture source counts as soon as it has a track.
    return isCapture() ? track_ != nullptr : streamView_ != nullptr;
}

void CameraSourceView::attachTrack(engine::media::MediaRoom* room) {
    // Without a room nothing is listened to either; the source stays blank until attachTrack or
    // follow is called with one.
    if (!room) return;
    listenTrackGone(room);
    const QString name = trackName(source_);
    // On the owner's computer the track is a local one.
    if (const auto local = room->localParticipant()) {
        for (const auto& publication : local->videoTrackPublications()) {
            if (publication->name() != name) continue;
            if (auto track = publication->videoTrack()) {
                // The local path takes no count in the pool; only remote publications are held
                // there.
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
            // Held even when its track has not arrived, so the count already stands during the
            // wait. With waitForSubscription off no listener is added here, and a later follow
            // with versionChanged does the next lookup.
            holdPublication(remotePublication);
            if (auto track = remotePublication->videoTrack()) setTrack(std::move(track));
            else if (options_.waitForSubscription) listenTrackSubscribed(room);
            return;
        }
    }
    listenTrackSubscribed(room);
}

void CameraSourceView::listenTrackSubscribed(engine::media::MediaRoom* room) {
    // One connection serves until letGoOfRoom. It is not dropped after a match, so a source
    // published again is picked up as well.
    if (trackListener_) return;
    trackListener_ = connect(
        room, &engine::media::MediaRoom::trackSubscribed, this,
        [this](std::shared_ptr<engine::media::MediaTrack> track,
               std::shared_ptr<engine::media::RemoteTrackPublication> publication) {
            if (!publication || publication->name() != trackName(source_)) return;
            if (auto video = std::dynamic_pointer_cast<engine::media::VideoTrack>(track))
                setTrack(std::move(video));
        });
}

void CameraSourceView::listenTrackGone(engine::media::MediaRoom* room) {
    if (goneListener_) return;
    goneListener_ = connect(room, &engine::media::MediaRoom::trackUnpublished, this,
                            [this, room](std::shared_ptr<engine::media::RemoteTrackPublication> publication,
                                         std::shared_ptr<engine::media::RemoteParticipant>) {
                                if (publication && publication->name() == trackName(source_))
                                    dropTrack(room);
                            });
    localGoneListener_ =
        connect(room, &engine::media::MediaRoom::localTrackUnpublished, this,
                [this, room](std::shared_ptr<engine::media::LocalTrackPublication> publication) {
                    if (publication && publication->name() == trackName(source_)) dropTrack(room);
                });
}

void CameraSourceView::dropTrack(engine::media::MediaRoom* room) {
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
    // Cleared before setTrack, because that emits changed at once and handlers should find neither
    // the old track nor its publication.
    subscribed_.reset();
    setTrack(nullptr);
    // A new publication of the source shows again.
    listenTrackSubscribed(room);
}

void CameraSourceView::letGoOfRoom() {
    // The listen methods return early while their connection is live, so all three must end here
    // or the next room would go unheard.
    QObject::disconnect(trackListener_);
    trackListener_ = {};
    QObject::disconnect(goneListener_);
    goneListener_ = {};
    QObject::disconnect(localGoneListener_);
    localGoneListener_ = {};
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
    subscribed_.reset();
    setTrack(nullptr);
}

void CameraSourceView::follow(CameraPlayItem& item, engine::media::MediaRoom* room,
                              bool roomChanged, bool versionChanged) {
    // The source is fixed for the life of this view, so the caller's item is brought back in line
    // with it; fields not copied here keep their new values.
    item.channelId = source_.channelId;
    item.sourceType = source_.sourceType;
    item.localDeviceId = source_.localDeviceId;
    item.playUrl = source_.playUrl;
    if (!isCapture() || !(roomChanged || versionChanged)) return;
    // Only a new room drops what is held. For a mere version change the lookup runs on top of the
    // current state: the same publication and the same track are both recognised and ignored, so
    // the picture does not blink.
    if (roomChanged) letGoOfRoom();
    attachTrack(room);
}

void CameraSourceView::holdPublication(
    std::shared_ptr<engine::media::RemoteTrackPublication> publication) {
    const auto held = subscribed_.lock();
    // Retaining the same publication twice would leave a count that the single release on letting
    // go could not undo.
    if (held == publication) return;
    if (held) pool_->releaseTrack(held);
    subscribed_ = publication;
    pool_->retainTrack(publication);
}

void CameraSourceView::setTrack(std::shared_ptr<engine::media::VideoTrack> track) {
    // Silent when nothing changed, which makes repeated lookups cheap and spares the host a
    // needless sync.
    if (track == track_) return;
    track_ = std::move(track);
    emit changed();
}

void CameraSourceView::openStream() {
    const QString url = source_.playUrl.trimmed();
    if (url.isEmpty()) return;
    if (!isAllowedStreamUrl(url)) {
        qDebug().noquote() << QStringLiteral("[MeetingRoom] camera source %1: address refused")
                                  .arg(source_.channelId);
        playFailed_ = true;
        emit changed();
        return;
    }
    // The pool may return no stream; that is reported like a refused address, through playFailed
    // and changed.
    stream_ = pool_->acquireStream(source_.channelId, url);
    if (!stream_) {
        playFailed_ = true;
        emit changed();
        return;
    }
    streamListener_ =
        connect(stream_.get(), &MonitorStream::stateChanged, this, [this] { emit changed(); });
    // Announced right away because a stream shared with another tile may already be playing, in
    // which case no further state change would prompt the first sync.
    emit changed();
}

void CameraSourceView::sync() {
    if (isCapture()) {
        // The view is made with the first track and then kept. When the track goes away it is
        // given null and hidden, ready for the next one.
        if (track_ && !trackView_) {
            trackView_ = new engine::media::VideoView(host_);
            trackView_->setObjectName(options_.trackViewName);
            trackView_->setFit(engine::media::VideoView::Fit::Contain);
            // Clicks on the picture fall through to the host, whereas the stream view takes them
            // itself and reports them as tapped.
            trackView_->setAttribute(Qt::WA_TransparentForMouseEvents);
            trackView_->show();
        }
        if (trackView_) {
            trackView_->setTrack(track_);
            trackView_->setVisible(track_ != nullptr);
        }
    } else if (stream_) {
        // Until the stream plays there is no view, leaving the host's own drawing visible. The
        // check on streamView_ matters because sync runs on every state change and would otherwise
        // stack up views and sound buttons.
        if (stream_->state() == MonitorStream::State::Playing && !streamView_) {
            streamView_ = new MpvVideoView(stream_->player(), host_);
            streamView_->setObjectName(options_.streamViewName);
            connect(streamView_, &MpvVideoView::tapped, this, &CameraSourceView::tapped);
            streamView_->show();
            makeSoundButton(stream_->player());
        } else if (stream_->state() == MonitorStream::State::Failed) {
            // The player is released; this source is not tried again.
            QObject::disconnect(streamListener_);
            stream_.reset();
            playFailed_ = true;
        }
    }
}

void CameraSourceView::makeSoundButton(MpvPlayer* player) {
    soundButton_ = new QToolButton(host_);
    soundButton_->setObjectName(QStringLiteral("cameraSourceSoundButton"));
    soundButton_->setFixedSize(kSoundButton, kSoundButton);
    soundButton_->setIconSize(QSize(kSoundIcon, kSoundIcon));
    soundButton_->setCheckable(true);
    soundButton_->setCursor(Qt::PointingHandCursor);
    soundButton_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(0,0,0,128); border: none; border-radius: 11px; }"
        "QToolButton:hover { background: rgba(0,0,0,170); }"));
    // Checked: the sound plays. The stream is shared by the tiles of one source, so every tile's
    // switch follows the player.
    const auto show = [button = soundButton_](bool muted) {
        button->setChecked(!muted);
        button->setIcon(soundIcon(muted));
    };
    // Set once by hand, since the signal only reports later changes.
    show(player->isMuted());
    // The button is the context object, so the connection ends with it while the shared player may
    // go on for other tiles.
    connect(player, &MpvPlayer::mutedChanged, soundButton_, show);
    // A click only changes the player; the icon follows through mutedChanged, on this tile and on
    // the others sharing the stream.
    connect(soundButton_, &QToolButton::clicked, player,
            [player](bool on) { player->setMuted(!on); });
    soundButton_->show();
}

// Call it after sync as well as on resizing, because views made there have no geometry or mask
// yet.
void CameraSourceView::place(const QRect& area, int radius) {
    for (QWidget* view : {static_cast<QWidget*>(trackView_), static_cast<QWidget*>(streamView_)}) {
        if (!view) continue;
        view->setGeometry(area);
        view->setMask(roundedRegion(area.size(), radius));
    }
    if (soundButton_) {
        // Above the name strip, in the corner no tile uses.
        soundButton_->move(area.right() + 1 - kSoundInset - kSoundButton,
                           area.bottom() + 1 - kSoundInset * 6 - kSoundButton);
        soundButton_->raise();
    }
}

}  // namespace app
