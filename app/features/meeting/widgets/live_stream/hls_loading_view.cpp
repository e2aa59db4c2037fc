/*
 * Shows a black pane whose spinner and wait text sit in one child widget, which is sized by hand
 * so that it ends above the control bar's strip. Resizing and showing both lead to placeContent,
 * which takes the strip's height from the width of the whole window, not of the pane.
 */
#include "features/meeting/widgets/live_stream/hls_loading_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kSpinnerStepMs = 30;
constexpr int kSpinnerStepDegrees = 12;
constexpr int kGap = 16;
constexpr int kTextPx = 14;
const auto kWaitText = QStringLiteral("合成流启动中，请稍候…");
}  // namespace

HlsLoadingView::HlsLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hlsLoadingView"));
    // A QWidget subclass paints no style sheet background of its own accord; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#hlsLoadingView { background: black; }"));
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->addStretch();
    column->addWidget(
        new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, content_), 0,
        Qt::AlignHCenter);
    column->addSpacing(kGap);
    auto* text = new PlainLabel(kWaitText, content_);
    text->setObjectName(QStringLiteral("hlsLoadingText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(
        QStringLiteral("color: white; font-size: %1px; background: transparent;").arg(kTextPx));
    column->addWidget(text);
    column->addStretch();
}

// The limit itself counts as wide: 900 gives 112, 899 gives 122.
int HlsLoadingView::bottomReserve(int windowWidth) {
    return windowWidth >= kWideWindow ? kWideBottomReserve : kNarrowBottomReserve;
}

void HlsLoadingView::resizeEvent(QResizeEvent*) {
    placeContent();
}

void HlsLoadingView::showEvent(QShowEvent*) {
    placeContent();
}

void HlsLoadingView::placeContent() {
    const int reserve = bottomReserve(window()->width());
    // A pane 100 high in a 900 wide window would come to -12, so the height stops at 0.
    content_->setGeometry(0, 0, width(), qMax(0, height() - reserve));
}

}  // namespace app
