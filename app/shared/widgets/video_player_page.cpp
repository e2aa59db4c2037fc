/*
 * Shows one video and keeps its loading, playing and failure views in step with the player. The
 * flags for loading, failure and the briefly shown icon, together with the player's own state,
 * decide everything visible, and applyState() derives the widgets from them; code that changes a
 * flag must call it afterwards. Opening runs as a coroutine that can outlast the page or be
 * overtaken by a retry, so it checks both before touching any member. Taps on the picture and on
 * the play button lead to the same toggle.
 */
#include "shared/widgets/video_player_page.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "shared/widgets/media_close_button.h"
#include "shared/widgets/media_page.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/video_player_page_button.h"

namespace app {

namespace {

constexpr int kSpinnerSize = 36;
constexpr int kSpinnerStepMs = 30;
constexpr int kSpinnerStepDegrees = 12;
constexpr int kTextGap = 16;
constexpr int kLoadingTextSize = 14;
constexpr int kFailedTextSize = 15;
constexpr int kRetryGap = 16;

// All measures are fractions of the icon size, so it scales as a whole: at 56 the disc has a
// radius of about 23.5 and the strokes are about 4.5 wide.
void paintErrorIcon(QPainter& p, const QPointF& centre) {
    const qreal s = VideoPlayerPage::kErrorIconSize;
    const QColor red = QColor::fromRgba(VideoPlayerPage::kErrorColor);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(centre, s * 0.42, s * 0.42);
    p.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(0, -s * 0.2), centre + QPointF(0, s * 0.05));
    // The round cap turns this single point into the dot of the exclamation mark, as wide as the
    // line above it.
    p.drawPoint(centre + QPointF(0, s * 0.2));
}

}  // namespace

void VideoPlayerPage::push(QWidget* context, const QString& url) {
    pushMediaPage(new VideoPlayerPage(url), context);
}

VideoPlayerPage::VideoPlayerPage(QString url, QWidget* parent)
    : QWidget(parent), url_(std::move(url)) {
    setObjectName(QStringLiteral("videoPlayerPage"));
    // Tells Qt not to clear the background first, which holds only as long as paintEvent() fills
    // the whole page.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // A chat video's address comes from its sender: web addresses only, playlists included.
    player_ = std::make_unique<MpvPlayer>(MpvPlayer::webSchemes());
    videoView_ = new MpvVideoView(player_.get(), this);
    connect(videoView_, &MpvVideoView::tapped, this, &VideoPlayerPage::togglePlay);

    loadingText_ = new PlainLabel(app::tr("media.loadingVideo"), this);
    loadingText_->setObjectName(QStringLiteral("videoLoadingText"));
    loadingText_->setStyleSheet(
        QStringLiteral("color: white; font-size: %1px; background: transparent;").arg(kLoadingTextSize));
    failedText_ = new PlainLabel(app::tr("media.videoLoadFailed"), this);
    failedText_->setObjectName(QStringLiteral("videoFailedText"));
    failedText_->setStyleSheet(
        QStringLiteral("color: white; font-size: %1px; background: transparent;").arg(kFailedTextSize));
    retryButton_ = new QPushButton(app::tr("common.retry"), this);
    retryButton_->setObjectName(QStringLiteral("videoRetryButton"));
    connect(retryButton_, &QPushButton::clicked, this, &VideoPlayerPage::initPlayer);

    playButton_ = new VideoPlayButton(this);
    connect(playButton_, &QAbstractButton::clicked, this, &VideoPlayerPage::togglePlay);
    playFade_ = new QVariantAnimation(this);
    playFade_->setDuration(kIconFadeMs);
    connect(playFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { playButton_->setOpacity(value.toReal()); });
    playButton_->setOpacity(0);

    iconTimer_ = new QTimer(this);
    iconTimer_->setSingleShot(true);
    iconTimer_->setInterval(kIconShownMs);
    connect(iconTimer_, &QTimer::timeout, this, [this] {
        // The button then fades out, unless playback has completed, in which case it stays as the
        // replay button.
        iconShown_ = false;
        applyState();
    });

    spinner_ = new QTimer(this);
    spinner_->setInterval(kSpinnerStepMs);
    connect(spinner_, &QTimer::timeout, this, [this] {
        // A full turn takes 30 steps of 30 ms, so 900 ms.
        spinnerAngle_ = (spinnerAngle_ + kSpinnerStepDegrees) % 360;
        update();
    });

    closeButton_ = new MediaCloseButton(this);
    connect(closeButton_, &QAbstractButton::clicked, this, &VideoPlayerPage::closePage);

    connect(player_.get(), &MpvPlayer::completedChanged, this, [this] { applyState(); });
    connect(player_.get(), &MpvPlayer::playingChanged, this, [this] { applyState(); });

    // Has to come last: it calls applyState(), which uses the child widgets, the fade and the
    // spinner timer made above.
    initPlayer();
}

// The view is deleted by hand because members are destroyed before QWidget deletes its children:
// left to that order, the player would go first while the view still pointed at it.
VideoPlayerPage::~VideoPlayerPage() {
    // A load still running finds the page gone and changes nothing.
    *alive_ = false;
    // The view is drawn from the player: drop it first.
    delete videoView_;
    videoView_ = nullptr;
    player_.reset();
}

bool VideoPlayerPage::isPlayButtonVisible() const {
    return !loading_ && !failed_ && (iconShown_ || (player_ && player_->isCompleted()));
}

// Both flags are set and applied before opening starts, so a retry swaps the failure view for the
// spinner at once.
void VideoPlayerPage::initPlayer() {
    loading_ = true;
    failed_ = false;
    applyState();
    openPlayer();
}

QCoro::Task<void> VideoPlayerPage::openPlayer() {
    // Copied into the coroutine so it can still be read once the page is destroyed. It is tested
    // before the generation, which is a member and may no longer exist.
    const std::shared_ptr<bool> alive = alive_;
    // Each attempt takes a new number: if attempt 1 finishes after a retry has started attempt 2,
    // 1 no longer matches and its result is ignored.
    const quint64 generation = ++openGeneration_;
    const QString url = url_;
    const bool ok = co_await player_->open(url);
    // The page closed, or a newer attempt (retry) took over.
    if (!*alive || generation != openGeneration_) co_return;
    loading_ = false;
    failed_ = !ok;
    applyState();
}

void VideoPlayerPage::togglePlay() {
    if (loading_ || failed_ || !player_) return;
    if (player_->isPlaying()) {
        player_->pause();
    } else {
        if (player_->isCompleted()) player_->seekToStart();
        player_->play();
    }
    iconShown_ = true;
    // Starting a running timer begins it anew, so quick repeated taps keep the button up until 600
    // ms after the last one.
    iconTimer_->start();
    applyState();
}

// Safe to repeat with nothing changed, which matters because player signals, the icon timer and
// taps all end up here.
void VideoPlayerPage::applyState() {
    const bool playing = !loading_ && !failed_;
    videoView_->setVisible(playing);
    loadingText_->setVisible(loading_);
    failedText_->setVisible(failed_);
    retryButton_->setVisible(failed_);
    if (loading_) {
        spinner_->start();
    } else {
        spinner_->stop();
    }
    playButton_->setReplay(player_ && player_->isCompleted());
    const qreal target = isPlayButtonVisible() ? 1.0 : 0.0;
    if (!playing) {
        playFade_->stop();
        // Hidden at once, without a fade, so it never lies over the spinner or the retry button.
        playButton_->setOpacity(0);
    } else if (playButton_->opacity() != target &&
               (playFade_->state() != QAbstractAnimation::Running ||
                playFade_->endValue().toReal() != target)) {
        // Reached only when the button is not at its target and no running fade is already heading
        // there, so repeated calls don't restart a fade. It starts from the present opacity: a tap
        // during a fade-out at 0.4 goes back up from 0.4, without a jump.
        playFade_->stop();
        playFade_->setStartValue(playButton_->opacity());
        playFade_->setEndValue(target);
        playFade_->start();
    }
    layoutChildren();
    update();
    emit stateChanged();
}

// The signal goes out first, while the page is still open for whoever listens.
void VideoPlayerPage::closePage() {
    emit closeRequested();
    closeMediaPage(this);
}

// Texts are resized before they are moved, since centring needs their final width. The loading
// text starts 34 pixels below the centre (half the spinner, 18, plus the gap of 16), the failure
// text 44, and the retry button hangs below the failure text.
void VideoPlayerPage::layoutChildren() {
    const QPoint centre = rect().center();
    videoView_->setGeometry(rect());
    loadingText_->adjustSize();
    loadingText_->move(centre.x() - loadingText_->width() / 2,
                       centre.y() + kSpinnerSize / 2 + kTextGap);
    failedText_->adjustSize();
    failedText_->move(centre.x() - failedText_->width() / 2,
                      centre.y() + kErrorIconSize / 2 + kTextGap);
    retryButton_->adjustSize();
    retryButton_->move(centre.x() - retryButton_->width() / 2,
                       failedText_->geometry().bottom() + kRetryGap);
    playButton_->move(centre.x() - VideoPlayButton::kDiameter / 2,
                      centre.y() - VideoPlayButton::kDiameter / 2);
    // The video view fills the page, so the button has to be lifted above it.
    playButton_->raise();
    closeButton_->placeIn(size());
}

void VideoPlayerPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (loading_) {
        const QRectF box(centre.x() - kSpinnerSize / 2.0, centre.y() - kSpinnerSize / 2.0,
                         kSpinnerSize, kSpinnerSize);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise; the minus sign makes the
        // spinner turn clockwise. The 270 degree span leaves a quarter open, which makes the
        // turning visible.
        p.drawArc(box, -spinnerAngle_ * 16, 270 * 16);
    } else if (failed_) {
        paintErrorIcon(p, centre);
    }
}

void VideoPlayerPage::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

}  // namespace app
