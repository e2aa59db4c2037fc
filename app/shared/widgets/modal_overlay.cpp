/*
 * Runs a modal dialog inside its host widget rather than in a nested event loop. Opening puts the
 * overlay on a shared list and installs an application-wide event filter, through which the newest
 * overlay on a host swallows input meant for the widgets beneath it. Each way of ending leads to
 * finish() or, when the overlay is destroyed first, to the destructor; both leave the list, drop
 * the filter and complete the future and the signal once, guarded by finished_. Without a host the
 * card is shown in a window of its own.
 */
#include "shared/widgets/modal_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "core/theme/app_theme.h"
#include "core/window/modal_host.h"
#include "shared/widgets/dialog_owner.h"

namespace app {

namespace {

// Input that must not reach the widgets under an open dialog.
bool isUserInput(QEvent::Type type) {
    // Shortcuts are listed beside plain keys because they can fire for a widget that has no focus.
    // Moves, hovers and paints are not held back.
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
            return true;
        default:
            return false;
    }
}

// Climbs to the nearest widget because a receiver may be a plain object, such as a QShortcut,
// owned by a covered widget.
QWidget* widgetOf(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (o->isWidgetType()) return static_cast<QWidget*>(o);
    }
    return nullptr;
}

}  // namespace

// Kept in opening order, the newest last; topmostOn() relies on this by searching from the end.
QList<ModalOverlay*>& ModalOverlay::openOverlays() {
    static QList<ModalOverlay*> overlays;
    return overlays;
}

QWidget* ModalOverlay::hostFor(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (w->property(kModalHostProperty).toBool()) return w;
        if (w->isWindow()) return w;
    }
    return nullptr;
}

ModalOverlay* ModalOverlay::topmostOn(const QWidget* host) {
    const auto& overlays = openOverlays();
    for (auto it = overlays.crbegin(); it != overlays.crend(); ++it) {
        if ((*it)->host_ == host) return *it;
    }
    return nullptr;
}

QList<ModalOverlay*> ModalOverlay::openOn(const QWidget* host) {
    QList<ModalOverlay*> on;
    for (ModalOverlay* overlay : openOverlays()) {
        if (overlay->host_ == host) on.append(overlay);
    }
    return on;
}

// A lowered overlay stays on the open list and so still counts as topmost: older overlays on the
// host do not start holding input back in its place. After finish() the call is ignored, so a
// finished overlay cannot be shown again.
void ModalOverlay::setLowered(bool lowered) {
    if (lowered_ == lowered || finished_) return;
    lowered_ = lowered;
    setVisible(!lowered);
    if (!lowered) raise();
}

ModalOverlay::ModalOverlay(QWidget* context, QWidget* card, int preferredWidth,
                           bool barrierDismissible)
    : QWidget(hostFor(context)),
      host_(parentWidget()),
      card_(card),
      preferredWidth_(preferredWidth),
      dismissible_(barrierDismissible),
      promise_(std::make_shared<QPromise<int>>()),
      result_(promise_->future()) {
    // result_ was taken from promise_ in the initialiser list, so promise_ has to stay declared
    // before it.
    promise_->start();
    setObjectName(QStringLiteral("modalOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    card_->setParent(this);
    // A dialog of a page that owns its dialogs goes with that page.
    dialog_owner::closeWith(this, context, [this] { finish(kDismissed); });
    if (!host_) {
        // No window to lay it over: the card becomes a small modal window of its own.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowModality(Qt::ApplicationModal);
    }
}

// When finish() has run, finished_ is set and nothing is reported a second time.
ModalOverlay::~ModalOverlay() {
    openOverlays().removeAll(this);
    if (!finished_) {
        finished_ = true;
        qApp->removeEventFilter(this);
        promise_->addResult(kDismissed);
        promise_->finish();
        emit finished(kDismissed);
    }
}

void ModalOverlay::open() {
    // Has to be read before the card takes the focus, or finish() would give it back to the dialog
    // itself.
    previousFocus_ = QApplication::focusWidget();
    openOverlays().append(this);
    qApp->installEventFilter(this);
    if (host_) {
        setGeometry(host_->rect());
    } else {
        const int width = preferredWidth_ + 2 * kInsetHorizontal;
        const int height = card_->hasHeightForWidth() ? card_->heightForWidth(preferredWidth_)
                                                      : card_->sizeHint().height();
        resize(width, height + 2 * kInsetVertical);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    layoutCard();
    show();
    raise();
    card_->setFocus(Qt::OtherFocusReason);
    // If the card could not take the focus the overlay does, so that Escape still arrives here.
    if (!card_->hasFocus()) setFocus(Qt::OtherFocusReason);
}

// finished_ is set before anything that can run other code, so a second call from a focus change
// or a slot returns at once. Deletion waits for the event loop because this often runs inside one
// of the overlay's own event handlers.
void ModalOverlay::finish(int result) {
    if (finished_) return;
    finished_ = true;
    qApp->removeEventFilter(this);
    openOverlays().removeAll(this);
    hide();
    if (previousFocus_) previousFocus_->setFocus(Qt::OtherFocusReason);
    promise_->addResult(result);
    promise_->finish();
    emit finished(result);
    deleteLater();
}

void ModalOverlay::layoutCard() {
    const QRect area = rect();
    // In an area 360 wide a card that prefers 400 gets 360 - 80 = 280. The height is then asked
    // for at that narrower width and capped at the area's height less 48; qMax keeps both at 1 or
    // more in a tiny area.
    const int width = qMax(1, qMin(preferredWidth_, area.width() - 2 * kInsetHorizontal));
    int height =
        card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    height = qMax(1, qMin(height, area.height() - 2 * kInsetVertical));
    QRect box(0, 0, width, height);
    box.moveCenter(area.center());
    card_->setGeometry(box);
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    if (!host_) return;
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppTheme::kBarrier));
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    // A click on the card that one of its widgets passed on is no tap on the barrier.
    barrierPressed_ = event->button() == Qt::LeftButton &&
                      !card_->geometry().contains(event->position().toPoint());
    event->accept();
}

void ModalOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = barrierPressed_ && event->button() == Qt::LeftButton;
    barrierPressed_ = false;
    event->accept();
    if (tap && dismissible_) finish(kDismissed);
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    // Escape is accepted even when it may not dismiss, so that it does not travel on to the parent
    // widgets.
    if (event->key() == Qt::Key_Escape) {
        if (dismissible_) finish(kDismissed);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Tab moves between the card's own controls only.
bool ModalOverlay::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w : card_->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            chain.append(w);
    }
    // True tells Qt that the move is done; false would let the focus leave the dialog.
    if (chain.isEmpty()) return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    // Wraps at both ends: with three controls, going back from index 0 gives (0 + 2) % 3 = 2.
    // Focus outside the chain starts at the first control.
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ModalOverlay::holdsBack(QObject* receiver) const {
    if (lowered_ || !host_ || topmostOn(host_) != this) return false;
    QWidget* w = widgetOf(receiver);
    // isAncestorOf() is true only within one window, so a popup opened from the card matches
    // neither this test nor the host's below and keeps its input.
    if (!w || w == this || isAncestorOf(w)) return false;
    return w == host_ || host_->isAncestorOf(w);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        // The host still handles its own resize, as the event is passed on.
        setGeometry(host_->rect());
        layoutCard();
        return false;
    }
    if (isUserInput(event->type()) && holdsBack(watched)) {
        // Keys typed while focus was left below go to the dialog instead.
        if (event->type() == QEvent::KeyPress) {
            setFocus(Qt::OtherFocusReason);
            // This may call finish(); the overlay is deleted later, so returning from here is
            // still valid.
            keyPressEvent(static_cast<QKeyEvent*>(event));
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
