/*
 * Keeps the settings of a live stream widget, derives its view from the flags loading_ and
 * failed_, and computes the wait between retries in a function that needs no widget.
 */
#include "features/meeting/widgets/hls_live_player.h"

#include "features/meeting/providers/room_clock.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"

namespace app {

namespace hls_retry {
// The wait grows linearly: below kMaxRetries, a count of 0 gives one kStep and a count of 1 gives
// two. A negative count, or one that has reached kMaxRetries, gives nullopt.
std::optional<std::chrono::milliseconds> delayAfterFailure(int retryCount) {
    if (retryCount < 0 || retryCount >= kMaxRetries) return std::nullopt;
    return std::chrono::milliseconds(kStep * (retryCount + 1));
}
}  // namespace hls_retry

HlsLivePlayer::HlsLivePlayer(QString url, QWidget* parent)
    : HlsLivePlayer(std::move(url), RoomClock::system(), {}, parent) {}

HlsLivePlayer::HlsLivePlayer(QString url, std::shared_ptr<RoomClock> clock, Opener opener,
                             QWidget* parent)
    : QWidget(parent), url_(std::move(url)), clock_(std::move(clock)), opener_(std::move(opener)) {}

HlsLivePlayer::~HlsLivePlayer() {
    *alive_ = false;
}

void HlsLivePlayer::setUrl(QString url) {
    url_ = std::move(url);
}

void HlsLivePlayer::setFit(Qt::AspectRatioMode fit) {
    fit_ = fit;
}

void HlsLivePlayer::reconnect() {}

// Loading wins: with both flags set the view is Loading, not Failed.
HlsLivePlayer::View HlsLivePlayer::view() const {
    if (loading_) return View::Loading;
    return failed_ ? View::Failed : View::Playing;
}

void HlsLivePlayer::initPlayer() {}

QCoro::Task<void> HlsLivePlayer::openNow(quint64) {
    co_return;
}

void HlsLivePlayer::applyView() {}

}  // namespace app
