#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace app {

class MpvPlayer;
class MpvVideoView;
class RoomClock;
class RoomTimer;

// When a live stream is retried after a failed open.
namespace hls_retry {
inline constexpr int kMaxRetries = 5;
inline constexpr std::chrono::seconds kStep{2};
// The wait before the automatic retry that follows a failure seen with |retryCount| retries
// already used; none once they are all used.
std::optional<std::chrono::milliseconds> delayAfterFailure(int retryCount);
}  // namespace hls_retry

// Plays one meeting's live HLS address with libmpv (web schemes only) and retries a failed open
// on its own: after 2, 4, 6, 8 and 10 s, then only through the view's reconnect button. A pending
// retry is dropped when the address changes, the button is pressed, the stream plays or the view
// goes, so a stale timer never reopens anything.
// The picture is always fitted inside the view, letter-boxed on black.
class HlsLivePlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kLogPrefix = "[HlsLivePlayer] ";
    static constexpr QRgb kFailedBackground = 0xFF1E293B;
    static constexpr int kIconSize = 48;
    static constexpr int kTitlePx = 15;
    static constexpr int kRetryingPx = 12;
    static constexpr int kLoadingPx = 14;
    static constexpr int kSpinnerSize = 32;
    // Opens |url| in |player|; true once it plays. Tests replace it.
    using Opener = std::function<QCoro::Task<bool>(MpvPlayer& player, QString url)>;
    enum class View { Loading, Playing, Failed };

    explicit HlsLivePlayer(QString url, QWidget* parent = nullptr);
    HlsLivePlayer(QString url, std::shared_ptr<RoomClock> clock, Opener opener,
                  QWidget* parent = nullptr);
    ~HlsLivePlayer() override;

    // A new address restarts at loading with the count at 0; the same address changes nothing.
    void setUrl(QString url);
    QString url() const { return url_; }
    // The reconnect button: the count goes back to 0 and the address is opened again.
    void reconnect();

    bool isLoading() const { return loading_; }
    bool hasFailed() const { return failed_; }
    int retryCount() const { return retryCount_; }
    bool isRetryPending() const { return retryTimer_ != nullptr; }
    View view() const;
    MpvPlayer* player() const { return player_; }
    MpvVideoView* videoView() const { return videoView_; }

signals:
    void viewChanged(app::HlsLivePlayer::View view);

private:
    void initPlayer();
    QCoro::Task<void> openNow(quint64 attempt);
    void applyView();

    QString url_;
    std::shared_ptr<RoomClock> clock_;
    Opener opener_;
    MpvPlayer* player_ = nullptr;
    MpvVideoView* videoView_ = nullptr;
    QWidget* loadingPane_ = nullptr;
    QWidget* failedPane_ = nullptr;
    QWidget* retryingText_ = nullptr;
    QWidget* reconnectButton_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    std::unique_ptr<RoomTimer> retryTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 attempt_ = 0;
    bool loading_ = true;
    bool failed_ = false;
    int retryCount_ = 0;
};

}  // namespace app
