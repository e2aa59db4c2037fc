/*
 * Holds one live player as its child and spans it over the full width, down to the strip that
 * HlsLoadingView::bottomReserve gives for the window's width, so both views end at the same height
 * there.
 */
#include "features/meeting/widgets/live_stream/hls_view.h"

#include "features/meeting/widgets/live_stream/hls_live_player.h"
#include "features/meeting/widgets/live_stream/hls_loading_view.h"

namespace app {

HlsView::HlsView(QString hlsUrl, QWidget* parent)
    : QWidget(parent), player_(new HlsLivePlayer(std::move(hlsUrl), this)) {
    setObjectName(QStringLiteral("hlsView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#hlsView { background: black; }"));
}

void HlsView::setHlsUrl(QString hlsUrl) {
    player_->setUrl(std::move(hlsUrl));
}

void HlsView::resizeEvent(QResizeEvent*) {
    placeContent();
}

void HlsView::showEvent(QShowEvent*) {
    placeContent();
}

void HlsView::placeContent() {
    const int reserve = HlsLoadingView::bottomReserve(window()->width());
    // A view 700 high in a window 1000 wide gives a player 588 high.
    player_->setGeometry(0, 0, width(), qMax(0, height() - reserve));
}

}  // namespace app
