/*
 * Turns upward wheel events at the top of a list into an asynchronous refresh. The event filter on
 * the list's viewport calls pull(), which shows the spinner row, awaits the callback and hides the
 * row again. refreshing_ spans that wait and blocks further pulls.
 */
#include "shared/widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/theme/app_theme.h"
#include "shared/widgets/busy_spinner.h"

namespace app {

PullToRefresh::PullToRefresh(QAbstractScrollArea* list, Refresh refresh, QWidget* parent)
    : QWidget(parent), list_(list), refresh_(std::move(refresh)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    indicator_ = new QWidget(this);
    indicator_->setObjectName(QStringLiteral("pullIndicator"));
    indicator_->setFixedHeight(kIndicatorHeight);
    auto* row = new QHBoxLayout(indicator_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        new BusySpinner(kSpinnerSize, QColor::fromRgba(AppTheme::kPrimary), 50, 30, indicator_), 0,
        Qt::AlignCenter);
    // A hidden row takes no layout space, so the list fills the frame until a pull.
    indicator_->hide();
    layout->addWidget(indicator_);
    list_->setParent(this);
    layout->addWidget(list_, 1);
    // The viewport sees the wheel turns that the rows inside it leave alone.
    list_->viewport()->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() {
    *alive_ = false;
}

QCoro::Task<void> PullToRefresh::pull() {
    if (refreshing_ || !refresh_) co_return;
    // The coroutine's own copy outlives the frame, which may be destroyed during the await; after
    // that no member may be touched.
    const std::shared_ptr<bool> alive = alive_;
    // Set before the await, because one swipe sends many wheel events.
    refreshing_ = true;
    indicator_->show();
    try {
        co_await refresh_();
    } catch (...) {
        // The refresh reports its own failures; the frame only ends the pull.
    }
    if (!*alive) co_return;
    refreshing_ = false;
    indicator_->hide();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Wheel && pullEnabled_) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QScrollBar* bar = list_->verticalScrollBar();
        const int up =
            wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y();
        // A list too short to scroll has its value at the minimum, so it can be pulled too.
        if (up > 0 && bar->value() == bar->minimum()) pull();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace app
