/*
 * Finds and shows the video of one camera source, which is either a captured device published as a
 * room track or a network stream played through the pool. attachTrack or openStream starts the
 * search; whatever they find, lose or fail to open is reported through changed. The widgets are
 * made in sync and positioned in place, so the owner calls these after changed. Remote
 * publications and streams are taken from the shared pool and have to be handed back when the
 * source or the room goes.
 */
#include "features/meeting/widgets/camera_source_view.h"

#include <QDebug>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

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

// The path is turned into a polygon with whole-number points, since QRegion takes no fractions. A
// radius of 0 gives the plain rectangle.
QRegion roundedRegion(const QSize& size, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

// Nothing is opened yet. The pool is kept as a plain pointer and is still used in the destructor,
// so it must outlive this object.
CameraSourceView::CameraSourceView(QWidget* host, const CameraPlayItem& source,
                                   MonitorSourcePool* pool, Options options)
    : host_(host), source_(source), pool_(pool), options_(std::move(options)) {}

CameraSourceView::~CameraSourceView() {
    // The listeners go first, so that no room or stream signal reaches a half-destroyed object.
    QObject::disconnect(trackListener_);
    QObject::disconnect(goneListener_);
    QObject::disconnect(localGoneListener_);
    QObject::disconnect(streamListener_);
    // The views draw from the track and the player: they go first.
    delete trackView_;
    trackView_ = nullptr;
    delete streamView_;
    streamView_ = nullptr;
    stream_.reset();
    // subscribed_ is a weak reference: if the publication is already gone, there is nothing to
    // hand back.
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
}

// The name is the link between publisher and viewer: attachTrack and the room listeners recognise
// the source by comparing it.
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

// A captured source counts as showing once it has a track, a stream only after sync has made its
// view, which needs the Playing state.
bool CameraSourceView::showsVideo() const {
    return isCapture() ? track_ != nullptr : streamView_ != nullptr;
}

// Looks for the source among the local tracks, then the remote ones, and otherwise waits for it to
// be subscribed. It can be called again for the same room, because the listeners are connected
// once and an unchanged track or hold is left alone.
void CameraSourceView::attachTrack(engine::media::MediaRoom* room) {
    if (!room) return;
    // This comes before the search, so a track found below is also dropped when it is unpublished.
    listenTrackGone(room);
    const QString name = trackName(source_);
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
            // The hold is taken even if the publication has no track yet. Without
            // waitForSubscription the search ends here in that case, with no listener added.
            holdPublication(remotePublication);
            if (auto track = remotePublication->videoTrack()) setTrack(std::move(track));
            else if (options_.waitForSubscription) listenTrackSubscribed(room);
            return;
        }
    }
    listenTrackSubscribed(room);
}

void CameraSourceView::listenTrackSubscribed(engine::media::MediaRoom* room) {
    // One connection is enough: a second one would run the handler twice for the same track.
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
    // Both listeners are connected and cleared together, so testing one handle covers the two.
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

// The hold is returned before the track is cleared, so the handlers of changed already see no
// subscribed publication.
void CameraSourceView::dropTrack(engine::media::MediaRoom* room) {
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
    subscribed_.reset();
    setTrack(nullptr);
    // A new publication of the source shows again.
    listenTrackSubscribed(room);
}

void CameraSourceView::letGoOfRoom() {
    QObject::disconnect(trackListener_);
    // The handles have to be emptied, because the listen methods return early on a set handle and
    // would not connect to the next room.
    trackListener_ = {};
    QObject::disconnect(goneListener_);
    goneListener_ = {};
    QObject::disconnect(localGoneListener_);
    localGoneListener_ = {};
    if (const auto publication = subscribed_.lock()) pool_->releaseTrack(publication);
    subscribed_.reset();
    setTrack(nullptr);
}

// Keeps a running source on its first address and device: the identifying fields of the new item
// are overwritten with those in source_. A captured source is then searched again, after letting
// go of everything if the room itself changed; a new version alone keeps the current hold and
// track. With a null room the search ends at once.
void CameraSourceView::follow(CameraPlayItem& item, engine::media::MediaRoom* room,
                              bool roomChanged, bool versionChanged) {
    item.channelId = source_.channelId;
    item.sourceType = source_.sourceType;
    item.localDeviceId = source_.localDeviceId;
    item.playUrl = source_.playUrl;
    if (!isCapture() || !(roomChanged || versionChanged)) return;
    if (roomChanged) letGoOfRoom();
    attachTrack(room);
}

// Keeps at most one publication retained. Passing the held one again changes nothing, so retain
// and release calls stay paired.
void CameraSourceView::holdPublication(
    std::shared_ptr<engine::media::RemoteTrackPublication> publication) {
    const auto held = subscribed_.lock();
    if (held == publication) return;
    if (held) pool_->releaseTrack(held);
    subscribed_ = publication;
    pool_->retainTrack(publication);
}

void CameraSourceView::setTrack(std::shared_ptr<engine::media::VideoTrack> track) {
    // An unchanged track sends no signal, so repeated attachTrack calls cause no needless updates.
    if (track == track_) return;
    track_ = std::move(track);
    emit changed();
}

void CameraSourceView::openStream() {
    const QString url = source_.playUrl.trimmed();
    // An empty address is not a failure: playFailed_ stays as it is and nothing is signalled.
    if (url.isEmpty()) return;
    // The scheme is checked before the pool sees the address, and the log names the channel
    // instead of the address.
    if (!isAllowedStreamUrl(url)) {
        qDebug().noquote() << QStringLiteral("[MeetingRoom] camera source %1: address refused")
                                  .arg(source_.channelId);
        playFailed_ = true;
        emit changed();
        return;
    }
    stream_ = pool_->acquireStream(source_.channelId, url);
    if (!stream_) {
        playFailed_ = true;
        emit changed();
        return;
    }
    streamListener_ =
        connect(stream_.get(), &MonitorStream::stateChanged, this, [this] { emit changed(); });
    // The listener tells of later changes; this signal lets the owner look at the state the stream
    // has now.
    emit changed();
}

// Brings the widgets in line with the current track or stream. Repeated calls are harmless, since
// a view is made only while there is none.
void CameraSourceView::sync() {
    if (isCapture()) {
        if (track_ && !trackView_) {
            trackView_ = new engine::media::VideoView(host_);
            trackView_->setObjectName(options_.trackViewName);
            trackView_->setFit(engine::media::VideoView::Fit::Contain);
            // Clicks pass through the picture to the widget below. The stream view instead reports
            // them through tapped.
            trackView_->setAttribute(Qt::WA_TransparentForMouseEvents);
            trackView_->show();
        }
        if (trackView_) {
            // A null track is passed on as well and the view is hidden, ready to be used again for
            // the next track.
            trackView_->setTrack(track_);
            trackView_->setVisible(track_ != nullptr);
        }
    } else if (stream_) {
        if (stream_->state() == MonitorStream::State::Playing && !streamView_) {
            streamView_ = new MpvVideoView(stream_->player(), host_);
            streamView_->setObjectName(options_.streamViewName);
            connect(streamView_, &MpvVideoView::tapped, this, &CameraSourceView::tapped);
            streamView_->show();
        } else if (stream_->state() == MonitorStream::State::Failed) {
            // The player is released; this source is not tried again.
            QObject::disconnect(streamListener_);
            stream_.reset();
            playFailed_ = true;
        }
    }
}

void CameraSourceView::place(const QRect& area, int radius) {
    for (QWidget* view : {static_cast<QWidget*>(trackView_), static_cast<QWidget*>(streamView_)}) {
        if (!view) continue;
        view->setGeometry(area);
        // A mask is in the view's own coordinates, so it is built from the size and not from the
        // position of the area.
        view->setMask(roundedRegion(area.size(), radius));
    }
}

}  // namespace app
