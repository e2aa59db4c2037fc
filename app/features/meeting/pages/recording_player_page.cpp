/*
 * Shows one recording on a page of its own, from fetching its detail to playing it. loadDetail()
 * fetches the recording and hands a playable one's address to initPlayer(), which builds the
 * player and its view and waits for the address to open. Both change the shared flags and then
 * call render(), which derives the page from them through bodyState(). Both are coroutines, so
 * after the wait they check that the page still lives and that no reload or close has overtaken
 * them.
 */
#include "features/meeting/pages/recording_player_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/network/failure_message.h"
#include "core/storage/server_config.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/meeting/services/recording_api.h"
#include "features/meeting/widgets/recordings/recording_card.h"
#include "features/profile/pages/page_back.h"
#include "shared/widgets/back_button.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kSpinnerSize = 32;
constexpr int kSizeTextSize = 14;
constexpr int kTimeTextSize = 12;

// Style sheets get the colour as #rrggbb: name() leaves the alpha out, so 0xFFF56C6C becomes
// "#f56c6c".
QString rgb(QRgb color) {
    return QColor::fromRgba(color).name();
}

}  // namespace

// Builds every view up front and starts on the spinner, since loading_ is true from the start. The
// load itself waits for the event loop; its timer is bound to this page, so a page destroyed
// before then loads nothing.
RecordingPlayerPage::RecordingPlayerPage(engine::ProviderContainer& container, qint64 recordingId,
                                         QWidget* parent)
    : QWidget(parent), container_(container), recordingId_(recordingId) {
    setObjectName(QStringLiteral("RecordingPlayerPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#RecordingPlayerPage{background:black;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("playerHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#playerHeader{background:white;}"));
    header->setFixedHeight(AppTheme::kTopBarHeight);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(4, 0, 12, 0);
    QToolButton* back = back_ = makeBackButton(header);
    connect(back, &QToolButton::clicked, this, &RecordingPlayerPage::close);
    hl->addWidget(back);
    QFont titleFont;
    titleFont.setPixelSize(AppTheme::kTopBarTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    title_ = new ElidedLabel(app::tr(QStringLiteral("record.playerTitle")), titleFont,
                             QColor::fromRgba(AppTheme::kTextPrimary),
                             Qt::AlignLeft | Qt::AlignVCenter, header);
    hl->addWidget(title_, 1);
    refresh_ = new QToolButton(header);
    refresh_->setObjectName(QStringLiteral("playerRefresh"));
    refresh_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh_->setAutoRaise(true);
    // The returned task can be dropped: a QCoro task starts at once and runs on without its
    // handle.
    connect(refresh_, &QToolButton::clicked, this, [this] { loadDetail(); });
    hl->addWidget(refresh_);
    layout->addWidget(header);

    // One body shows at a time, picked by render(). errorView_ serves two states, a failure and a
    // recording that cannot be played, so its retry button reloads in both.
    body_ = new QStackedWidget(this);
    loadingView_ = new QWidget(body_);
    auto* ll = new QVBoxLayout(loadingView_);
    ll->addWidget(new BusySpinner(kSpinnerSize, Qt::white, 16, 12, loadingView_), 0,
                  Qt::AlignCenter);
    openingView_ = new QWidget(body_);
    auto* ol = new QVBoxLayout(openingView_);
    ol->addStretch(1);
    ol->addWidget(new BusySpinner(kSpinnerSize, Qt::white, 16, 12, openingView_), 0,
                  Qt::AlignHCenter);
    auto* opening = new PlainLabel(app::tr(QStringLiteral("record.loadingVideo")), openingView_);
    opening->setStyleSheet(QStringLiteral("color:#DDDDDD;font-size:14px;"));
    ol->addWidget(opening, 0, Qt::AlignHCenter);
    ol->addStretch(1);
    errorView_ = new QWidget(body_);
    auto* el = new QVBoxLayout(errorView_);
    el->addStretch(1);
    auto* icon = new PlainLabel(errorView_);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxCritical)
                        .pixmap(kErrorIconSize, kErrorIconSize));
    el->addWidget(icon, 0, Qt::AlignHCenter);
    errorText_ = new PlainLabel(errorView_);
    errorText_->setObjectName(QStringLiteral("playerError"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setStyleSheet(QStringLiteral("color:#DDDDDD;font-size:14px;"));
    el->addWidget(errorText_);
    retry_ = new QPushButton(app::tr(QStringLiteral("common.retry")), errorView_);
    retry_->setObjectName(QStringLiteral("playerRetry"));
    connect(retry_, &QPushButton::clicked, this, [this] { loadDetail(); });
    el->addWidget(retry_, 0, Qt::AlignHCenter);
    el->addStretch(1);
    videoHost_ = new QWidget(body_);
    auto* vl = new QVBoxLayout(videoHost_);
    vl->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(loadingView_);
    body_->addWidget(openingView_);
    body_->addWidget(errorView_);
    body_->addWidget(videoHost_);
    layout->addWidget(body_, 1);

    bottomBar_ = new QWidget(this);
    bottomBar_->setObjectName(QStringLiteral("playerBottom"));
    bottomBar_->setAttribute(Qt::WA_StyledBackground);
    bottomBar_->setStyleSheet(QStringLiteral("#playerBottom{background:white;}"));
    auto* bl = new QVBoxLayout(bottomBar_);
    bl->setContentsMargins(16, 10, 16, 10);
    bl->setSpacing(4);
    sizeText_ = new PlainLabel(bottomBar_);
    sizeText_->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;")
                                 .arg(rgb(AppTheme::kTextPrimary))
                                 .arg(kSizeTextSize));
    timeText_ = new PlainLabel(bottomBar_);
    timeText_->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;")
                                 .arg(rgb(AppTheme::kTextTertiary))
                                 .arg(kTimeTextSize));
    bl->addWidget(sizeText_);
    bl->addWidget(timeText_);
    layout->addWidget(bottomBar_);

    render();
    bindEscapeToBack(this, [this] { close(); });
    // After the first frame.
    QTimer::singleShot(0, this, [this] { loadDetail(); });
}

RecordingPlayerPage::~RecordingPlayerPage() {
    releasePlayer();
}

QStringList RecordingPlayerPage::playedSchemes() {
    return MpvPlayer::webSchemes();
}

bool RecordingPlayerPage::isPlayableAddress(const QString& url) {
    return MpvPlayer::isAllowedSource(url, playedSchemes());
}

// The order of the tests matters: detail_ outlives a reload, so loading_ and error_ must be asked
// first, or the old recording would count as the current one. A playable recording without a view
// yet is "opening". The last line is reached only with detail_ set, because loading_ turns false
// only together with a new error_ or detail_; render() relies on that.
QString RecordingPlayerPage::bodyState() const {
    if (loading_) return QStringLiteral("loading");
    if (error_) return QStringLiteral("error");
    if (detail_ && detail_->isPlayable())
        return !initializing_ && videoView_ ? QStringLiteral("video") : QStringLiteral("opening");
    return QStringLiteral("notPlayable");
}

QString RecordingPlayerPage::titleText() const {
    return title_->text();
}

// Can be called again while an earlier load still waits. Each call takes the next generation, and
// only the latest may touch the page: if load 1 answers after load 2 has begun, 1 != 2 and it
// returns, leaving loading_ set for load 2.
QCoro::Task<void> RecordingPlayerPage::loadDetail() {
    if (disposed_) co_return;
    const int generation = ++loadGeneration_;
    loading_ = true;
    error_.reset();
    // Nothing of the earlier recording plays on behind the next view.
    releasePlayer();
    render();
    // The page can be deleted during the wait, and this pointer then reads null; it must be tested
    // before any member is.
    QPointer<RecordingPlayerPage> self(this);
    std::optional<RecordingModel> received;
    QString failure;
    try {
        received = co_await container_.read(recordingApiProvider).getRecording(recordingId_);
    } catch (...) {
        failure = FailureMessage::shown(std::current_exception(),
                                        QStringLiteral("[Recordings] recording"));
    }
    if (!self || disposed_ || generation != loadGeneration_) co_return;
    loading_ = false;
    if (!received) {
        error_ = failure;
        render();
        co_return;
    }
    detail_ = std::move(received);
    render();
    if (detail_->isPlayable()) initPlayer(ServerConfig::instance().resolveUrl(detail_->playUrl()));
}

// Takes url by value, since the coroutine still needs it after the wait. While one open is under
// way a second call returns at once; if a reload dropped that player, the pending open starts the
// next one when it ends.
QCoro::Task<void> RecordingPlayerPage::initPlayer(QString url) {
    if (initializing_ || disposed_) co_return;
    // Tested before initializing_ is set, so a refused address does not block a later try.
    if (!isPlayableAddress(url)) {
        error_ = app::tr(QStringLiteral("record.playerInitFailed"), {url});
        render();
        co_return;
    }
    initializing_ = true;
    releasePlayer();
    // Held to web addresses all the way down: a playlist cannot lead libmpv to a local file or any
    // other protocol either.
    player_ = std::make_unique<MpvPlayer>(playedSchemes());
    videoView_ = new MpvVideoView(player_.get(), videoHost_);
    videoHost_->layout()->addWidget(videoView_);
    // A tap toggles play and pause. The view is deleted later than the player, so the handler
    // checks for the player first. A recording that has ended goes back to its start before it
    // plays.
    connect(videoView_, &MpvVideoView::tapped, this, [this] {
        if (!player_) return;
        if (player_->isPlaying()) {
            player_->pause();
        } else {
            if (player_->isCompleted()) player_->seekToStart();
            player_->play();
        }
    });
    playedUrl_ = url;
    render();
    MpvPlayer* opening = player_.get();
    QPointer<RecordingPlayerPage> self(this);
    const bool ok = co_await opening->open(url);
    // A closed page fades out silent: its release woke this open, which must not start another.
    if (!self || disposed_) co_return;
    initializing_ = false;
    if (player_.get() != opening) {
        // A reload dropped this player meanwhile; the reload's own detail decides what plays.
        render();
        // Needed when the reload finished first: its initPlayer() call returned at once because
        // initializing_ was still set, so the player is started here. If the reload is still
        // waiting, loading_ is true and its own end starts the player.
        if (!loading_ && !error_ && detail_ && detail_->isPlayable() && !player_)
            initPlayer(ServerConfig::instance().resolveUrl(detail_->playUrl()));
        co_return;
    }
    if (!ok) {
        releasePlayer();
        error_ = app::tr(QStringLiteral("record.playerInitFailed"), {url});
    }
    render();
}

// Does nothing without a player, so callers need not ask first. deleteLater() keeps the view until
// a later turn of the event loop; clearing videoView_ now stops bodyState() from reporting "video"
// in between.
void RecordingPlayerPage::releasePlayer() {
    if (!player_) return;
    player_->pause();
    if (videoView_) {
        videoView_->hide();
        videoView_->deleteLater();
        videoView_ = nullptr;
    }
    player_.reset();
}

// Derives everything from the current flags, so it must follow a change to them. During a reload
// detail_ still holds the earlier recording, so its title and bottom bar stay while the spinner
// turns.
void RecordingPlayerPage::render() {
    const QString title = detail_ ? detail_->meeting.title : QString();
    title_->setText(title.isEmpty() ? app::tr(QStringLiteral("record.playerTitle")) : title);
    refresh_->setEnabled(!loading_);
    const QString state = bodyState();
    if (state == QLatin1String("loading")) {
        body_->setCurrentWidget(loadingView_);
    } else if (state == QLatin1String("error")) {
        errorText_->setText(*error_);
        body_->setCurrentWidget(errorView_);
    } else if (state == QLatin1String("video")) {
        body_->setCurrentWidget(videoHost_);
    } else if (state == QLatin1String("opening")) {
        body_->setCurrentWidget(openingView_);
    } else {
        errorText_->setText(app::tr(QStringLiteral("record.notPlayable"), {detail_->statusText()}));
        body_->setCurrentWidget(errorView_);
    }
    // Duration and size show for a completed recording alone, whatever the body shows; the time
    // line is hidden when there is no start time.
    const bool bottom = detail_ && detail_->status == recording_status::kCompleted;
    bottomBar_->setVisible(bottom);
    if (bottom) {
        sizeText_->setText(app::tr(QStringLiteral("record.durationSize"),
                                   {detail_->durationText(), detail_->fileSizeText()}));
        timeText_->setVisible(detail_->startedAt.has_value());
        if (detail_->startedAt) timeText_->setText(RecordingCard::formatTime(*detail_->startedAt));
    }
}

// disposed_ is set first, because the release can wake a pending open, which must find the page
// closed. A load still waiting drops its answer the same way.
void RecordingPlayerPage::close() {
    disposed_ = true;
    releasePlayer();
    // A page that could not be left (covered meanwhile) stays usable: its reload plays again.
    if (!leavePage(this)) disposed_ = false;
}

}  // namespace app
