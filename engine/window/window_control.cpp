/*
 * Drives one QWidget on request and reports what happens to it as signals. The constructor
 * installs the object as an event filter, so changes show up in eventFilter() whether they were
 * asked for here or made by the user. The widget is held through a QPointer: once it is deleted,
 * commands do nothing and window queries give false or an empty rectangle. close() and destroy()
 * both take the ordinary close path, where eventFilter() consults two flags to decide whether the
 * close goes through.
 */
#include "engine/window/window_control.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "engine/core/engine.h"

namespace engine {

WindowControl::WindowControl(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
    if (window_) {
        window_->installEventFilter(this);
        // The first state change is compared with this, so a window already maximised does not
        // report maximized again when it is minimised.
        lastStates_ = window_->windowState();
    }
}

WindowControl::~WindowControl() {
    if (window_) window_->removeEventFilter(this);
}

void WindowControl::registerWith(PluginRegistrar* registrar) {
    Engine* engine = registrar->engine();
    QWidget* window = engine->hostWindow();
    // No QObject parent is given: the shared pointer alone decides the lifetime.
    engine->setPlugin(kPluginName, std::make_shared<WindowControl>(window));
}

namespace {

// Back from the task bar or the tray as it was before: maximised or full screen stay so.
void unminimize(QWidget* window) {
    // Clears one bit only: minimised plus maximised becomes maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

}  // namespace

void WindowControl::show() {
    if (!window_) return;
    if (window_->isMinimized()) unminimize(window_);
    window_->show();
    window_->raise();
}

void WindowControl::hide() {
    if (window_) window_->hide();
}

void WindowControl::focus() {
    if (!window_) return;
    window_->raise();
    window_->activateWindow();
}

void WindowControl::minimize() {
    if (window_) window_->showMinimized();
}

void WindowControl::maximize() {
    if (window_) window_->showMaximized();
}

void WindowControl::unmaximize() {
    // showNormal() also ends full screen and minimised states, hence the check.
    if (window_ && window_->isMaximized()) window_->showNormal();
}

void WindowControl::restore() {
    if (!window_) return;
    if (window_->isMinimized()) {
        unminimize(window_);
    } else {
        window_->showNormal();
    }
}

void WindowControl::close() {
    if (window_) window_->close();
}

void WindowControl::destroy() {
    if (!window_) return;
    // Set before close(), which delivers the close event to eventFilter() before it returns.
    closingForGood_ = true;
    window_->close();
}

bool WindowControl::isVisible() const { return window_ && window_->isVisible(); }
bool WindowControl::isMinimized() const { return window_ && window_->isMinimized(); }
bool WindowControl::isMaximized() const { return window_ && window_->isMaximized(); }
bool WindowControl::isFocused() const { return window_ && window_->isActiveWindow(); }

void WindowControl::setFrameless(bool frameless) {
    if (!window_ || frameless_ == frameless) return;
    frameless_ = frameless;
    // Read first, because after the flag change the window already counts as hidden.
    const bool wasVisible = window_->isVisible();
    window_->setWindowFlag(Qt::FramelessWindowHint, frameless);
    // Changing window flags hides a visible widget; bring it back as it was.
    if (wasVisible) window_->show();
}

void WindowControl::setTitle(const QString& title) {
    if (window_) window_->setWindowTitle(title);
}

void WindowControl::setAlwaysOnTop(bool onTop) {
    if (!window_) return;
    const bool wasVisible = window_->isVisible();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) window_->show();
}

QRect WindowControl::bounds() const {
    if (!window_) return {};
    return window_->frameGeometry();
}

void WindowControl::setBounds(const QRect& bounds) {
    if (!window_) return;
    // Bounds are the outer frame, as bounds() reports them: a framed window's client area is
    // smaller by its frame, so that setBounds(bounds()) changes nothing.
    const QSize frame = window_->frameGeometry().size() - window_->size();
    // move() places the frame's corner, resize() sets the client size. With an 800x630 frame
    // around an 800x600 client, the difference is 0x30, so bounds of 1000x730 give a 1000x700
    // client.
    window_->move(bounds.topLeft());
    window_->resize(bounds.size() - frame);
}

void WindowControl::setSize(const QSize& size) {
    if (window_) window_->resize(size);
}

void WindowControl::setPosition(const QPoint& position) {
    if (window_) window_->move(position);
}

void WindowControl::setMinimumSize(const QSize& size) {
    if (window_) window_->setMinimumSize(size);
}

void WindowControl::center() {
    if (!window_) return;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window_->frameGeometry();
    // Moves only the copied rectangle. An 800x600 frame in a 1920x1040 area at the origin gets its
    // top-left at (560, 220).
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void WindowControl::startDragging() {
    // The native handle is null until the window has been created.
    if (window_ && window_->windowHandle()) window_->windowHandle()->startSystemMove();
}

void WindowControl::startResizing(Qt::Edges edges) {
    if (window_ && window_->windowHandle()) window_->windowHandle()->startSystemResize(edges);
}

bool WindowControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::Close:
        // Both steps are needed: ignore() makes QWidget::close() report a refusal, and returning
        // true keeps the widget's own closeEvent() from running.
        if (preventClose_ && !closingForGood_) {
            event->ignore();
            emit closeRequested();
            return true;
        }
        break;
    case QEvent::Move:
        emit moved();
        break;
    case QEvent::Resize:
        emit resized();
        break;
    case QEvent::Show:
        emit shown();
        break;
    case QEvent::Hide:
        emit hidden();
        break;
    case QEvent::WindowActivate:
        emit focused();
        break;
    case QEvent::WindowDeactivate:
        emit blurred();
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates now = window_->windowState();
        const Qt::WindowStates before = lastStates_;
        // Stored before any signal, so a slot that changes the state again is compared with the
        // right one. Going from maximised to minimised keeps the maximised bit, so only minimized
        // is emitted, and coming back only restored.
        lastStates_ = now;
        if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized)) emit minimized();
        if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized)) emit maximized();
        if (!(now & Qt::WindowMaximized) && (before & Qt::WindowMaximized)) emit unmaximized();
        if (!(now & Qt::WindowMinimized) && (before & Qt::WindowMinimized)) emit restored();
        break;
    }
    default:
        break;
    }
    // The other events still reach the window, after their signals have been emitted.
    return false;
}

}  // namespace engine
