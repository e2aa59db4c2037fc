#include "core/window/frameless_shell.h"

#include <QEvent>
#include <QVBoxLayout>

#include "core/window/immersive_mode.h"
#include "core/window/modal_host.h"
#include "core/window/resize_grip.h"
#include "core/window/title_bar.h"
#include "engine/window/window_control.h"

namespace app {

FramelessShell::FramelessShell(engine::WindowControl* window, QString title,
                               std::function<void()> onClose, bool resizable, QWidget* parent)
    : QWidget(parent), window_(window), resizable_(resizable) {
    setObjectName(QStringLiteral("framelessShell"));
    titleBar_ = new TitleBar(window, std::move(title), std::move(onClose), this);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("shellContent"));
    body_->setProperty(kModalHostProperty, true);
    body_->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar_);
    column->addWidget(body_, 1);

    if (resizable_) {
        for (const GripPlacement& placement : ResizeGrip::placements(QSize())) {
            auto* grip = new ResizeGrip(window, placement.edges, body_);
            grip->setCursor(placement.cursor);
            grips_.append(grip);
        }
    }

    if (window_) {
        connect(window_, &engine::WindowControl::maximized, this, [this] { setMaximized(true); });
        connect(window_, &engine::WindowControl::unmaximized, this,
                [this] { setMaximized(false); });
    }
    connect(&ImmersiveMode::instance(), &ImmersiveMode::changed, this,
            &FramelessShell::applyImmersive);
    applyImmersive(ImmersiveMode::isOn());
    refreshMaximized();
}

void FramelessShell::setChild(QWidget* child) {
    if (child_ == child) return;
    if (child_) child_->deleteLater();
    child_ = child;
    if (child_) {
        child_->setParent(body_);
        // Under the grips and under any dialog already laid over the content.
        child_->lower();
        child_->show();
    }
    layoutBody();
}

QString FramelessShell::title() const {
    return titleBar_->title();
}

void FramelessShell::setTitle(const QString& title) {
    titleBar_->setTitle(title);
}

void FramelessShell::refreshMaximized() {
    if (window_) setMaximized(window_->isMaximized());
}

void FramelessShell::setMaximized(bool maximized) {
    maximized_ = maximized;
    titleBar_->setMaximized(maximized);
}

void FramelessShell::applyImmersive(bool on) {
    titleBar_->setVisible(!on);
    for (ResizeGrip* grip : grips_) grip->setVisible(!on);
}

void FramelessShell::layoutBody() {
    const QSize area = body_->size();
    if (child_) child_->setGeometry(QRect(QPoint(0, 0), area));
    const QList<GripPlacement> placements = ResizeGrip::placements(area);
    // Created in stacking order: later grips take the mouse before earlier ones.
    for (qsizetype i = 0; i < grips_.size(); ++i) grips_[i]->setGeometry(placements[i].rect);
}

bool FramelessShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::Resize) {
        layoutBody();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace app
