/*
 * Plays one live stream address and switches a stacked layout between a loading pane, a failed
 * pane and the video. Every start goes through initPlayer(), which drops a waiting retry, shows
 * the loading pane and launches openNow() under a new attempt number. openNow() awaits the opener,
 * then shows the video, or shows the failure and may schedule initPlayer() again. loading_ and
 * failed_ hold the state, and applyView() carries it to the widgets, so it has to follow each
 * change.
 */
#include "features/meeting/widgets/live_stream/hls_live_player.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "features/meeting/providers/room_clock.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace hls_retry {
// The wait grows by one kStep per retry: a count of 0 gives one step, a count of 2 gives three.
// None means no further automatic retry, which also covers a negative count.
std::optional<std::chrono::milliseconds> delayAfterFailure(int retryCount) {
    if (retryCount < 0 || retryCount >= kMaxRetries) return std::nullopt;
    return std::chrono::milliseconds(kStep * (retryCount + 1));
}
}  // namespace hls_retry

namespace {

constexpr int kSpinnerStepMs = 30;
constexpr int kSpinnerStepDegrees = 12;
constexpr int kGap = 12;
const auto kLoadingText = QStringLiteral("正在接入直播...");
const auto kFailedText = QStringLiteral("直播连接失败");
const auto kRetryingText = QStringLiteral("正在重试...");
const auto kReconnectText = QStringLiteral("重新连接");

// The web schemes a live stream comes over; nothing else may be reached from its playlist.
const QStringList& hlsSchemes() {
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https")};
    return kSchemes;
}

// Signal bars crossed out: no connection.
class SignalOffIcon : public QWidget {
public:
    explicit SignalOffIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(HlsLivePlayer::kIconSize, HlsLivePlayer::kIconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = width();
        const QColor dim(255, 255, 255, 150);
        p.setPen(Qt::NoPen);
        p.setBrush(dim);
        const qreal bar = s * 0.14;
        for (int i = 0; i < 4; ++i) {
            // The bars grow from 0.2 to 0.74 of the icon's size and all stand on the line at 0.86.
            // Each starts 1.6 bar widths after the last, leaving a gap of 0.6.
            const qreal h = s * (0.2 + 0.18 * i);
            p.drawRoundedRect(QRectF(s * 0.12 + i * bar * 1.6, s * 0.86 - h, bar, h), 2, 2);
        }
        p.setPen(QPen(QColor(0xF5, 0x6C, 0x6C), s * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.1, s * 0.12), QPointF(s * 0.9, s * 0.9));
    }
};

QLabel* makeText(const QString& text, int px, const QColor& color, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // HexArgb keeps the alpha, which the dimmed retry text relies on; the default name() would
    // make it opaque.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                             .arg(color.name(QColor::HexArgb))
                             .arg(px));
    return label;
}

}  // namespace

HlsLivePlayer::HlsLivePlayer(QString url, QWidget* parent)
    : HlsLivePlayer(std::move(url), RoomClock::system(), {}, parent) {}

HlsLivePlayer::HlsLivePlayer(QString url, std::shared_ptr<RoomClock> clock, Opener opener,
                             QWidget* parent)
    : QWidget(parent), url_(std::move(url)), clock_(std::move(clock)), opener_(std::move(opener)) {
    setObjectName(QStringLiteral("hlsLivePlayer"));
    // A null clock or an empty opener means the default, so the shorter constructor can pass {}
    // and a caller can replace either one alone.
    if (!clock_) clock_ = RoomClock::system();
    if (!opener_) opener_ = [](MpvPlayer& player, QString url) { return player.open(std::move(url)); };
    player_ = new MpvPlayer(hlsSchemes(), this);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    loadingPane_ = new QWidget(this);
    loadingPane_->setObjectName(QStringLiteral("hlsLoading"));
    loadingPane_->setAttribute(Qt::WA_StyledBackground);
    loadingPane_->setStyleSheet(QStringLiteral("#hlsLoading { background: black; }"));
    {
        auto* column = new QVBoxLayout(loadingPane_);
        column->addStretch();
        column->addWidget(new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs,
                                          kSpinnerStepDegrees, loadingPane_),
                          0, Qt::AlignHCenter);
        column->addSpacing(kGap);
        column->addWidget(makeText(kLoadingText, kLoadingPx, Qt::white, loadingPane_));
        column->addStretch();
    }

    failedPane_ = new QWidget(this);
    failedPane_->setObjectName(QStringLiteral("hlsFailed"));
    failedPane_->setAttribute(Qt::WA_StyledBackground);
    failedPane_->setStyleSheet(QStringLiteral("#hlsFailed { background: %1; }")
                                   .arg(QColor::fromRgba(kFailedBackground).name()));
    {
        auto* column = new QVBoxLayout(failedPane_);
        column->addStretch();
        column->addWidget(new SignalOffIcon(failedPane_), 0, Qt::AlignHCenter);
        column->addSpacing(kGap);
        auto* title = makeText(kFailedText, kTitlePx, Qt::white, failedPane_);
        title->setObjectName(QStringLiteral("hlsFailedText"));
        column->addWidget(title);
        column->addSpacing(kGap);
        auto* retrying = makeText(kRetryingText, kRetryingPx, QColor(255, 255, 255, 140), failedPane_);
        retrying->setObjectName(QStringLiteral("hlsRetryingText"));
        retryingText_ = retrying;
        column->addWidget(retrying);
        auto* button = new QPushButton(kReconnectText, failedPane_);
        button->setObjectName(QStringLiteral("hlsReconnectButton"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #2F6BFF; font-size: 14px; border: none; padding: 6px 12px; "
            "background: transparent; } QPushButton:hover { color: #5B8BFF; }"));
        connect(button, &QPushButton::clicked, this, &HlsLivePlayer::reconnect);
        reconnectButton_ = button;
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addStretch();
    }

    videoView_ = new MpvVideoView(player_, this);
    stack_->addWidget(loadingPane_);
    stack_->addWidget(failedPane_);
    stack_->addWidget(videoView_);

    // Comes last because applyView() touches the panes, the retry text and the button. The
    // viewChanged() it emits here comes before anyone can connect to the new object, so an owner
    // has to read view() for the starting state.
    initPlayer();
}

HlsLivePlayer::~HlsLivePlayer() {
    // An open still running finds the view gone; a pending retry is dropped with its handle.
    *alive_ = false;
    retryTimer_.reset();
    // Deleted by hand so that the view goes while the player it was built on still exists, and not
    // in the order the base class deletes its children.
    delete videoView_;
    videoView_ = nullptr;
}

void HlsLivePlayer::setUrl(QString url) {
    // The same address does not restart the stream; reconnect() is the way to open it afresh.
    if (url == url_) return;
    url_ = std::move(url);
    retryCount_ = 0;
    initPlayer();
}

void HlsLivePlayer::reconnect() {
    // A manual reconnect starts the count over, so the automatic retries and their short first
    // wait are available again.
    retryCount_ = 0;
    initPlayer();
}

HlsLivePlayer::View HlsLivePlayer::view() const {
    // Loading wins over failed_, which has a meaning only once an attempt has ended.
    if (loading_) return View::Loading;
    return failed_ ? View::Failed : View::Playing;
}

void HlsLivePlayer::initPlayer() {
    // Whatever started this attempt supersedes a retry still waiting.
    retryTimer_.reset();
    loading_ = true;
    failed_ = false;
    applyView();
    // Raising the number retires any open still running: if attempt 1 is pending when reconnect()
    // starts attempt 2, the result of 1 is ignored. The task is not awaited; a QCoro coroutine
    // starts at once and runs on after its task object is dropped.
    openNow(++attempt_);
}

QCoro::Task<void> HlsLivePlayer::openNow(quint64 attempt) {
    // Copied into the coroutine before it suspends, since the member goes with the view. After the
    // await the flag must be tested before attempt_, which is itself a member.
    const std::shared_ptr<bool> alive = alive_;
    const bool ok = co_await opener_(*player_, url_);
    // The view went, or a newer attempt (new address, reconnect) took over.
    if (!*alive || attempt != attempt_) co_return;
    loading_ = false;
    if (ok) {
        failed_ = false;
        retryTimer_.reset();
        applyView();
        co_return;
    }
    qDebug().noquote() << QLatin1String(kLogPrefix) + QStringLiteral("播放失败: ") +
                              QStringLiteral("the stream could not be opened");
    failed_ = true;
    // The delay is taken from the count before it is raised, so the first failure waits one kStep
    // and the second two.
    const std::optional<std::chrono::milliseconds> delay = hls_retry::delayAfterFailure(retryCount_);
    if (delay) {
        ++retryCount_;
        retryTimer_ = clock_->start(*delay, false, [this, alive] {
            // The callback may outlive the view, so it tests the flag before it touches any
            // member. initPlayer() leaves retryCount_ alone, which lets the waits grow from one
            // retry to the next.
            if (*alive) initPlayer();
        });
    }
    applyView();
}

void HlsLivePlayer::applyView() {
    const View current = view();
    // The two tests are opposites, so the failed pane offers either the retry text or the
    // reconnect button and never both. They are set whichever pane is current, so the pane is
    // ready before it is shown.
    retryingText_->setVisible(retryCount_ < hls_retry::kMaxRetries);
    reconnectButton_->setVisible(retryCount_ >= hls_retry::kMaxRetries);
    QWidget* shown = current == View::Loading  ? loadingPane_
                     : current == View::Failed ? failedPane_
                                               : static_cast<QWidget*>(videoView_);
    stack_->setCurrentWidget(shown);
    // Emitted on each call without comparing with the last view: a reconnect while still loading
    // reports Loading again, so receivers must accept repeats.
    emit viewChanged(current);
}

}  // namespace app
