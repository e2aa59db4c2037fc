/*
 * Stacks three children over a filled background: a video view made on first need, an avatar that
 * takes its place, and a decoration layer kept on top of both. Changes of configuration, track or
 * visibility run through syncContent(), which derives the whole picture again from config_, track_
 * and retired_. Alongside the picture runs one count in the subscription manager: identity_ is set
 * while that count is held and empty otherwise, so releasing twice does nothing. When the identity
 * or room changes, the old count goes first, then the new one is retained, then the track is
 * looked up.
 */
#include "features/meeting/widgets/video/video_tile.h"

#include <QFontMetrics>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>

#include "core/i18n/i18n.h"
#include "engine/media/media_room.h"
#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/call/widgets/call_glyphs.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "features/meeting/widgets/video/room_layout_rules.h"
#include "shared/widgets/avatar_widget.h"

namespace app {

using engine::media::MediaRoom;
using engine::media::TrackSource;
using engine::media::VideoQuality;
using engine::media::VideoTrack;
using engine::media::VideoView;

namespace {

// The inset is the gap from the tile's edges to the plate and the badges. The padding applies on
// both sides of the name, so a plate of 12 px or less has no room for text.
constexpr int kBadgeInset = 6;
constexpr int kNamePlatePadX = 6;
constexpr int kNamePlateHeight = 18;
constexpr int kHandBadgeSize = 20;
const QColor kPlate(0, 0, 0, 128);

// A raised open hand: palm and four fingers, drawn in |rect|.
void paintHand(QPainter& p, const QRectF& rect, const QColor& color) {
    // The pen, the brush and the thumb's rotation must not leak into the caller's painting, hence
    // the save and restore.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal w = rect.width();
    const qreal h = rect.height();
    const QRectF palm(rect.left() + w * 0.22, rect.top() + h * 0.45, w * 0.56, h * 0.45);
    p.drawRoundedRect(palm, w * 0.14, w * 0.14);
    const qreal fingerW = w * 0.12;
    // The fingers spread so that the first and last line up with the palm's sides. In a 100 by 100
    // rect the palm spans x 22 to 78 and a finger is 12 wide, so they start at 22, 36.7, 51.3 and
    // 66. The outer two start lower, at y 22 instead of 12, and each reaches 10 into the palm so
    // no seam shows.
    for (int i = 0; i < 4; ++i) {
        const qreal x = palm.left() + i * (palm.width() - fingerW) / 3.0;
        const qreal top = rect.top() + h * (i == 0 || i == 3 ? 0.22 : 0.12);
        p.drawRoundedRect(QRectF(x, top, fingerW, palm.top() - top + w * 0.1), fingerW / 2,
                          fingerW / 2);
    }
    // thumb
    p.translate(palm.left(), palm.top() + palm.height() * 0.45);
    // The origin now sits on the palm's left edge, so a negative angle leans the upright thumb out
    // to the left.
    p.rotate(-40);
    p.drawRoundedRect(QRectF(-fingerW, -h * 0.22, fingerW, h * 0.26), fingerW / 2, fingerW / 2);
    p.restore();
}

// The badges, the name and the border over the content, and the rounded corners cut out of the
// video below (in the room's black, cheaper than a mask on the video). Painted straight from its
// look: a video frame under it repaints only the few small shapes it holds.
class TileDecor : public QWidget {
public:
    explicit TileDecor(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    struct Look {
        QString name;
        bool main = false;
        bool micOn = false;
        bool handRaised = false;
        bool camOff = false;
        QColor border;
        int radius = 0;
        bool cutCorners = false;
        // The defaulted comparison takes in each field, so a field added to Look triggers a
        // repaint without further code.
        friend bool operator==(const Look&, const Look&) = default;
    };

    void setLook(const Look& look) {
        // syncContent() hands over a look on each pass, often an unchanged one; returning here
        // saves the repaint.
        if (look == look_) return;
        look_ = look;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setClipRegion(event->region());
        paintLook(p);
    }

private:
    void paintLook(QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // Subtracting the rounded shape leaves only the four corner slivers to fill. A main tile
        // has radius 0 and skips this.
        if (look_.cutCorners && look_.radius > 0) {
            QPainterPath outside;
            outside.addRect(r);
            QPainterPath inside;
            inside.addRoundedRect(r, look_.radius, look_.radius);
            p.fillPath(outside.subtracted(inside), QColor(VideoTile::kCornerBackground));
        }
        if (look_.border.alpha() > 0) {
            // A stroke is centred on its outline, so the outline moves in by half the width (1 px)
            // to keep the whole border inside the widget.
            const qreal half = VideoTile::kBorderWidth / 2.0;
            p.setPen(QPen(look_.border, VideoTile::kBorderWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(half, half, -half, -half), look_.radius, look_.radius);
        }
        const int badge = VideoTile::kBadgeSize;

        // Name plate, bottom left.
        QFont f = font();
        f.setPixelSize(VideoTile::kNameFontPx);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int maxPlate = look_.main ? VideoTile::kMainNameMaxWidth : VideoTile::kThumbNameMaxWidth;
        // The plate may use what is left beside the microphone, less a 4 px gap. In a 120 px
        // thumbnail that is 120 - 12 - 16 - 4 = 88, so a 60 px name gets a plate of 60 + 12 + 1 =
        // 73, while a 110 px name is held to 88 and elided to 76. At 44 px or narrower no plate is
        // drawn.
        const int room = std::max(0, width() - 2 * kBadgeInset - badge - 4);
        // One pixel spare: a text exactly as wide as its box is elided.
        const int plateW = std::min({maxPlate, room, fm.horizontalAdvance(look_.name) + 2 * kNamePlatePadX + 1});
        if (plateW > 2 * kNamePlatePadX) {
            const QRectF plate(kBadgeInset, height() - kBadgeInset - kNamePlateHeight, plateW,
                               kNamePlateHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(kPlate);
            p.drawRoundedRect(plate, 4, 4);
            p.setPen(Qt::white);
            const QString text = fm.elidedText(look_.name, Qt::ElideRight, plateW - 2 * kNamePlatePadX);
            p.drawText(plate.adjusted(kNamePlatePadX, 0, -kNamePlatePadX, 0),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        }

        // Microphone, bottom right.
        const QRectF mic(width() - kBadgeInset - badge, height() - kBadgeInset - badge - 1, badge, badge);
        // The extra pixel in the badge's y centres it on the name plate: a 16 px badge and an 18
        // px plate then both have their middle 15 px above the bottom edge.
        p.setPen(Qt::NoPen);
        p.setBrush(look_.micOn ? kPlate : QColor(VideoTile::kMicOffBadge));
        p.drawEllipse(mic);
        paintCallGlyph(p, mic.adjusted(3, 3, -3, -3), look_.micOn ? CallGlyph::mic : CallGlyph::micOff,
                       Qt::white);

        if (look_.handRaised) {
            const QRectF hand(width() - kBadgeInset - kHandBadgeSize, kBadgeInset, kHandBadgeSize,
                              kHandBadgeSize);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(VideoTile::kHandBadge));
            p.drawEllipse(hand);
            paintHand(p, hand.adjusted(4, 3, -4, -4), Qt::white);
        }
        if (look_.camOff) {
            const QRectF cam(kBadgeInset, kBadgeInset, badge, badge);
            p.setPen(Qt::NoPen);
            p.setBrush(kPlate);
            p.drawEllipse(cam);
            paintCallGlyph(p, cam.adjusted(3, 3, -3, -3), CallGlyph::cameraOff, Qt::white);
        }
    }

    Look look_;
};

}  // namespace

// Both children must exist before attachTrack(), because a found track leads straight into
// syncContent(), which uses them. The decoration is created after the avatar so that it stacks
// above it.
VideoTile::VideoTile(VideoSubscriptionManager& subscriptions, VideoTileConfig config,
                     QWidget* parent)
    : QWidget(parent), subscriptions_(subscriptions), config_(std::move(config)) {
    setObjectName(QStringLiteral("VideoTile"));
    avatar_ = new AvatarWidget(config_.participant.name, std::nullopt, kThumbAvatarSize,
                               AvatarShape::circle, this);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    decor_ = new TileDecor(this);
    retainSubscription();
    attachTrack();
    syncContent();
    // A tile made inside a hidden area lets its count go like one that was hidden.
    scheduleParkCheck();
}

// After retire() the identity is already empty, so this does not release a second time.
VideoTile::~VideoTile() { releaseSubscription(); }

// Takes a new configuration in place, keeping the child widgets. A retired tile ignores it, so it
// can't retain anything again.
void VideoTile::setConfig(VideoTileConfig config) {
    if (retired_) return;
    // The old configuration stays alive to the end of the method, and its shared pointer keeps the
    // old room valid for the release below.
    const VideoTileConfig old = std::exchange(config_, std::move(config));
    const bool identityChanged = old.participant.userId != config_.participant.userId ||
                                 old.isLocal != config_.isLocal;
    const bool roomChanged = old.room != config_.room;
    if (identityChanged || roomChanged) {
        // The count belongs to the room it was made in; move it with the participant.
        releaseSubscription(old.room.get());
        // A parked tile holds no count; showEvent() retains whichever participant is configured by
        // then.
        if (!parked_) retainSubscription();
    } else if (old.isMain != config_.isMain && identity_) {
        // The manager is told the quality the count was made at as well as the new one, so
        // retainedQuality_ may change only after this call.
        subscriptions_.changeQuality(config_.room.get(), *identity_, retainedQuality_, quality());
        retainedQuality_ = quality();
    }
    if (identityChanged || roomChanged || old.roomVersion != config_.roomVersion ||
        old.participant.camEnabled != config_.participant.camEnabled) {
        attachTrack();
        subscriptions_.applyDesiredState(config_.room.get());
    }
    // Needed even after attachTrack(): setTrack() returns early for an unchanged track, and a new
    // name, badge or border would not show.
    syncContent();
}

// The flag is set before the track is dropped, so the syncContent() run by setTrack() already
// hides the avatar and decoration. It also makes the park check that hide() may queue do nothing.
void VideoTile::retire() {
    if (retired_) return;
    releaseSubscription();
    retired_ = true;
    setTrack(nullptr);
    hide();
}

// Both are required: a track can still be attached after the camera flag goes off, and the avatar
// shows then. A flag value other than 1 counts as off.
bool VideoTile::showsVideo() const { return track_ && config_.participant.camEnabled == 1; }

QColor VideoTile::borderColor() const {
    // Speaking is tested first, so a host who speaks gets the speaking border.
    if (config_.isSpeaking) return QColor(kSpeakingBorder);
    if (config_.participant.role == meeting_role::kHost) return QColor(kHostBorder);
    return Qt::transparent;
}

QString VideoTile::nameText() const {
    if (config_.isLocal) return app::tr(QStringLiteral("meeting.nameWithMe"), {config_.participant.name});
    return config_.participant.name;
}

// A local tile leaves identity_ empty, which also switches off its release, quality change and
// parking.
void VideoTile::retainSubscription() {
    if (config_.isLocal) return;
    identity_ = RoomLayoutRules::identityOf(config_.participant.userId);
    retainedQuality_ = quality();
    subscriptions_.retain(config_.room.get(), *identity_, retainedQuality_);
}

void VideoTile::releaseSubscription() { releaseSubscription(config_.room.get()); }

// Takes the room as an argument because setConfig() has already replaced config_ when it calls
// this. For the same reason the quality comes from retainedQuality_, not from quality().
void VideoTile::releaseSubscription(MediaRoom* room) {
    if (!identity_) return;
    const QString identity = *std::exchange(identity_, std::nullopt);
    subscriptions_.release(room, identity, retainedQuality_);
}

// Picks the first usable video publication of the participant. With no room, no participant or no
// match the tile's track is cleared, not left at the previous one.
void VideoTile::attachTrack() {
    MediaRoom* room = config_.room.get();
    if (!room) {
        setTrack(nullptr);
        return;
    }
    std::shared_ptr<VideoTrack> found;
    // Screen shares and tracks with the monitor prefix are not the participant's camera, and a
    // publication may not have a track yet.
    const auto usable = [](const engine::media::TrackPublication& pub) {
        return pub.source() != TrackSource::ScreenShare &&
               !pub.name().startsWith(QLatin1String(kMonitorTrackPrefix)) && pub.videoTrack();
    };
    if (config_.isLocal) {
        if (const auto local = room->localParticipant()) {
            for (const auto& pub : local->videoTrackPublications()) {
                if (usable(*pub)) {
                    found = pub->videoTrack();
                    break;
                }
            }
        }
    } else if (const auto remote =
                   room->remoteParticipant(RoomLayoutRules::identityOf(config_.participant.userId))) {
        for (const auto& pub : remote->remoteVideoTrackPublications()) {
            if (usable(*pub)) {
                found = pub->videoTrack();
                break;
            }
        }
    }
    setTrack(std::move(found));
}

void VideoTile::setTrack(std::shared_ptr<VideoTrack> track) {
    if (track == track_) return;
    track_ = std::move(track);
    syncContent();
}

VideoQuality VideoTile::quality() const {
    return config_.isMain ? VideoQuality::Medium : VideoQuality::Low;
}

int VideoTile::cornerRadius() const { return config_.isMain ? 0 : kThumbRadius; }

// Can be run at any time and repeatedly: it reads the current state and touches only what differs
// or is cheap to set again.
void VideoTile::syncContent() {
    const bool video = !retired_ && showsVideo();
    if (video) {
        if (!view_) {
            // The view is created after the decoration and would cover it, hence the raise()
            // below. Its geometry is set here because the tile may not be resized again.
            view_ = new VideoView(this);
            view_->setFit(VideoView::Fit::Cover);
            view_->setMirror(VideoView::Mirror::Auto);
            view_->setAttribute(Qt::WA_TransparentForMouseEvents);
            view_->setBackground(QColor(kFill));
            view_->setGeometry(rect());
            decor_->raise();
        }
        if (view_->track() != track_) view_->setTrack(track_);
        view_->show();
    } else if (view_) {
        // Dropping the track stops its frames here; the view comes back for the next one.
        view_->setTrack(nullptr);
        view_->hide();
    }

    const ParticipantModel& p = config_.participant;
    avatar_->setVisible(!video && !retired_);
    // The avatar is left stale while video covers it; the pass that brings it back refreshes name,
    // picture and size.
    if (!video) {
        avatar_->setName(p.name);
        avatar_->setUrl(p.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(p.avatarUrl));
        avatar_->setAvatarSize(config_.isMain ? kMainAvatarSize : kThumbAvatarSize);
        // The resize comes before the move, since centring uses the new width: a 72 px avatar in a
        // 200 px wide tile lands at x 64.
        avatar_->resize(avatar_->avatarSize(), avatar_->avatarSize());
        avatar_->move((width() - avatar_->width()) / 2, (height() - avatar_->height()) / 2);
    }

    TileDecor::Look look;
    look.name = nameText();
    look.main = config_.isMain;
    look.micOn = p.micEnabled == 1;
    look.handRaised = p.handRaisedAt.has_value();
    look.camOff = p.camEnabled != 1;
    look.border = borderColor();
    look.radius = cornerRadius();
    // Only video fills the corners squarely; without it paintEvent() rounds the background itself.
    look.cutCorners = video;
    // TileDecor is private to this source, so the member is a plain QWidget pointer; the
    // constructor assigns nothing else to it.
    static_cast<TileDecor*>(decor_)->setLook(look);
    decor_->setVisible(!retired_);

    setCursor(config_.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The background depends on the radius besides the size, so it is repainted only when the tile
    // turns main or thumbnail. The initial -1 matches no radius and forces the first paint.
    if (radiusPainted_ != cornerRadius()) {
        radiusPainted_ = cornerRadius();
        update();
    }
}

void VideoTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kFill));
    const int r = cornerRadius();
    if (r == 0) p.fillRect(rect(), QColor(kFill));
    else p.drawRoundedRect(QRectF(rect()), r, r);
}

void VideoTile::resizeEvent(QResizeEvent*) {
    if (view_) view_->setGeometry(rect());
    decor_->setGeometry(rect());
    avatar_->move((width() - avatar_->width()) / 2, (height() - avatar_->height()) / 2);
}

void VideoTile::scheduleParkCheck() {
    // Deferred: moving a tile to another strip hides and shows it again in one pass, and that
    // must not drop and re-request the camera.
    QTimer::singleShot(0, this, [this] {
        // The state is read when the timer fires, not when it was queued, so several queued checks
        // release once. With the tile as context, a destroyed tile's check never runs.
        if (retired_ || parked_ || isVisible() || !identity_) return;
        parked_ = true;
        releaseSubscription();
    });
}

void VideoTile::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window keeps its cameras; a hidden area or tile does not.
    if (!event->spontaneous()) scheduleParkCheck();
}

// Only a parked tile has work here. The count is taken back before the track is looked up, and the
// final sync covers a track that did not change.
void VideoTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!parked_ || retired_) return;
    parked_ = false;
    retainSubscription();
    attachTrack();
    subscriptions_.applyDesiredState(config_.room.get());
    syncContent();
}

void VideoTile::mousePressEvent(QMouseEvent* event) {
    // Taking the press makes the release come here.
    if (config_.onTap && !retired_ && event->button() == Qt::LeftButton) event->accept();
    else QWidget::mousePressEvent(event);
}

void VideoTile::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the tile and released outside is not a tap.
    if (!config_.onTap || retired_ || event->button() != Qt::LeftButton ||
        !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    emit tapped();
    // The tap may rebuild the layout and retire this tile; the handler is copied first.
    const auto onTap = config_.onTap;
    onTap();
}

}  // namespace app
