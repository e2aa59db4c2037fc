/*
 * Chooses the space reserved at the bottom by window width, where exactly kWideWindow already
 * counts as wide, and places its content on show and resize.
 */
#include "features/meeting/widgets/hls_loading_view.h"

namespace app {

HlsLoadingView::HlsLoadingView(QWidget* parent) : QWidget(parent) {}

int HlsLoadingView::bottomReserve(int windowWidth) {
    return windowWidth >= kWideWindow ? kWideBottomReserve : kNarrowBottomReserve;
}

void HlsLoadingView::resizeEvent(QResizeEvent*) {
    placeContent();
}

void HlsLoadingView::showEvent(QShowEvent*) {
    placeContent();
}

void HlsLoadingView::placeContent() {}

}  // namespace app
