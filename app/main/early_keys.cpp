#include "main/early_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include "engine/core/engine_view.h"

namespace app {

EarlyKeys::EarlyKeys(engine::EngineView* view) : QObject(view), view_(view) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // Queued: the focus often lands while the screen is still being shown.
        QMetaObject::invokeMethod(this, &EarlyKeys::releaseWhenReady, Qt::QueuedConnection);
    });
    limit_.setSingleShot(true);
    limit_.setInterval(kHoldLimit);
    connect(&limit_, &QTimer::timeout, this, &EarlyKeys::release);
    limit_.start();
}

EarlyKeys::~EarlyKeys() {
    if (qApp) qApp->removeEventFilter(this);
}

bool EarlyKeys::contentHasFocus() const {
    if (!view_ || !view_->content()) return false;
    QWidget* focused = view_->window()->focusWidget();
    return focused && view_->content()->isAncestorOf(focused);
}

bool EarlyKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (released_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease)) return false;
    // Keys reach the window first, which passes them on to its focus widget.
    if (!view_ || watched != view_->window()->windowHandle()) return false;
    if (contentHasFocus()) {
        release();
        return false;
    }
    held_.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event->clone())));
    return true;
}

void EarlyKeys::releaseWhenReady() {
    if (contentHasFocus()) release();
}

void EarlyKeys::release() {
    if (released_) return;
    released_ = true;
    limit_.stop();
    qApp->removeEventFilter(this);
    QWindow* window = view_ ? view_->window()->windowHandle() : nullptr;
    // Each one goes through the window to the widget focused at that moment.
    for (const std::unique_ptr<QKeyEvent>& key : held_) {
        if (window) QCoreApplication::sendEvent(window, key.get());
    }
    held_.clear();
    deleteLater();
}

}  // namespace app
