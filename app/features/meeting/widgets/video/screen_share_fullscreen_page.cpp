/*
 * Shows one video track on a black page with zoom and pan, a close button and an optional label
 * plate. open() creates the page, gives it the router and pushes it there; the button and Escape
 * both end in close(), which pops the router and then signals if the page still exists. A page
 * constructed without open() has no router and only emits closeRequested(), leaving its removal to
 * the owner. Child widgets are placed by hand in resizeEvent().
 */
#include "features/meeting/widgets/video/screen_share_fullscreen_page.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "engine/router/router.h"
#include "features/meeting/widgets/video/share_glyphs.h"
#include "features/meeting/widgets/video/share_zoom.h"
#include "features/meeting/widgets/video/sharer_label.h"
#include "features/meeting/widgets/video/zoom_pan_view.h"

namespace app {

namespace {
// The style sheet's 20 px radius is half of this size, which makes the button a circle; change
// both together.
constexpr int kCloseButton = 40;
constexpr int kCloseIcon = 22;
}  // namespace

ScreenShareFullscreenPage::ScreenShareFullscreenPage(
    std::shared_ptr<engine::media::VideoTrack> track, std::optional<QString> label,
    QWidget* parent)
    : QWidget(parent), track_(std::move(track)) {
    setObjectName(QStringLiteral("ScreenShareFullscreenPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The page needs keyboard focus for Escape to reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);

    video_ = new engine::media::VideoView(track_);
    video_->setFit(engine::media::VideoView::Fit::Contain);
    video_->setMirror(engine::media::VideoView::Mirror::Plain);
    video_->setBackground(Qt::black);
    zoom_ = new ZoomPanView(video_, share_zoom::kFullscreenMinScale,
                            share_zoom::kFullscreenMaxScale, ZoomPanView::Margin::Unlimited, this);
    connect(zoom_, &ZoomPanView::doubleClicked, this, &ScreenShareFullscreenPage::_onDoubleTap);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("ScreenShareFullscreenClose"));
    close_->setFixedSize(kCloseButton, kCloseButton);
    close_->setIcon(shareGlyphIcon(ShareGlyph::close, Qt::white, kCloseIcon));
    close_->setIconSize(QSize(kCloseIcon, kCloseIcon));
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(0,0,0,128); border: none; border-radius: 20px; }"
        "QToolButton:hover { background: rgba(0,0,0,170); }"));
    connect(close_, &QToolButton::clicked, this, &ScreenShareFullscreenPage::close);

    // Without a label no plate is made and resizeEvent() skips it. An empty string still counts as
    // a label.
    if (label) {
        auto* plate = new SharerLabel(this);
        plate->setSharer(*label);
        sharer_ = plate;
    }
}

ScreenShareFullscreenPage::~ScreenShareFullscreenPage() = default;

void ScreenShareFullscreenPage::open(engine::Router& router,
                                     std::shared_ptr<engine::media::VideoTrack> track,
                                     std::optional<QString> label) {
    auto* page = new ScreenShareFullscreenPage(std::move(track), std::move(label));
    // Set before the push, so that close() can already pop the router once the page is shown.
    page->router_ = &router;
    // The router and page are passed as parameters, not captured: the lambda object dies at the
    // end of this statement, while the coroutine frame keeps its parameters. The returned task is
    // dropped on purpose, as a QCoro task starts at once and runs on without its handle.
    [](engine::Router& r, ScreenShareFullscreenPage* p) -> QCoro::Task<void> {
        co_await r.pushPage(p);
    }(router, page);
}

void ScreenShareFullscreenPage::_onDoubleTap() {
    zoom_->setTransform(
        share_zoom::doubleTapTransform(zoom_->transform(), zoom_->lastDoubleClickPress()));
}

// Hides QWidget::close(), which is not virtual, so a call through a QWidget pointer gets Qt's
// version and does not pop the router.
void ScreenShareFullscreenPage::close() {
    if (router_) {
        // pop() may delete this page, and emitting the signal afterwards would then touch a dead
        // object. The guard turns null in that case.
        QPointer<ScreenShareFullscreenPage> self(this);
        router_->pop();
        if (!self) return;
    }
    emit closeRequested();
}

void ScreenShareFullscreenPage::resizeEvent(QResizeEvent*) {
    zoom_->setGeometry(rect());
    // A desktop window has no system insets: the corner is the page's own.
    const int top = kInset;
    int x = kInset;
    close_->move(x, top);
    close_->raise();
    if (sharer_) {
        // The plate has to take its final size first, because the centring below reads its height:
        // a 24 px plate beside the 40 px button sits (40 - 24) / 2 = 8 px lower than the button's
        // top.
        sharer_->adjustSize();
        x += close_->width() + kInset;
        sharer_->move(x, top + (close_->height() - sharer_->height()) / 2);
        sharer_->raise();
    }
}

void ScreenShareFullscreenPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys go to the base class, which ignores them so that they travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

}  // namespace app
