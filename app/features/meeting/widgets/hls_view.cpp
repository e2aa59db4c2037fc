/*
 * Wraps one HlsLivePlayer, made as a child so that Qt destroys it with this widget, and passes a
 * changed URL on to it.
 */
#include "features/meeting/widgets/hls_view.h"

#include "features/meeting/widgets/hls_live_player.h"

namespace app {

HlsView::HlsView(QString hlsUrl, QWidget* parent)
    : QWidget(parent), player_(new HlsLivePlayer(std::move(hlsUrl), this)) {}

void HlsView::setHlsUrl(QString hlsUrl) {
    player_->setUrl(std::move(hlsUrl));
}

void HlsView::resizeEvent(QResizeEvent*) {
    placeContent();
}

void HlsView::showEvent(QShowEvent*) {
    placeContent();
}

void HlsView::placeContent() {}

}  // namespace app
