/*
 * Runs the life of a plain Qt window around one child widget. create() sets title and geometry,
 * then hands over to the onCreated() hook; an accepted close calls onDestroying() once and can end
 * the event loop. The corner mask is recomputed after size and state changes.
 */
#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "host/linux/round_corners.h"

namespace host {

HostWindow::HostWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow() = default;

bool HostWindow::create(const QString& title, const QPoint& origin, const QSize& size) {
    setWindowTitle(title);
    // Qt scales logical pixels by the screen's device pixel ratio itself.
    move(origin);
    resize(size);
    setAttribute(Qt::WA_DontShowOnScreen, false);
    return onCreated();
}

void HostWindow::attachContent(QWidget* child) {
    // content_ is a QPointer, so a child deleted elsewhere reads as null and is skipped here.
    if (content_) layout()->removeWidget(content_);
    content_ = child;
    if (!child) return;
    child->setParent(this);
    layout()->addWidget(child);
    child->setFocus();
}

void HostWindow::setRoundCorners(bool on) {
    roundCorners_ = on;
    applyRoundCorners();
}

void HostWindow::applyRoundCorners() {
    // A maximised window gets square corners, while roundCorners_ keeps the setting for when it is
    // restored.
    applyRoundedRegion(this, roundCorners_ && !isMaximized());
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyRoundCorners();
}

void HostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) applyRoundCorners();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close event can come more than once; destroyed_ keeps the teardown and the exit to one
    // run.
    if (!event->isAccepted() || destroyed_) return;
    destroyed_ = true;
    onDestroying();
    if (quitWhenClosed_) QCoreApplication::exit(0);
}

}  // namespace host
