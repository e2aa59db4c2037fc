/*
 * Draws the title bar of a frameless window and turns mouse input on it into window actions. The
 * three buttons are child widgets that handle their own clicks; what falls outside them reaches
 * this widget and either starts a system move or, on a double click, toggles maximising.
 * dragArmed_ links the mouse handlers: a left press sets it, and a move uses it up. The window is
 * held by a QPointer, so actions do nothing once it is gone.
 */
#include "core/window/title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "core/window/title_button.h"
#include "engine/window/window_control.h"

namespace app {

TitleBar::TitleBar(engine::WindowControl* window, QString title, std::function<void()> onClose,
                   QWidget* parent)
    : QWidget(parent), window_(window), title_(std::move(title)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(kHeight);
    // paintEvent() fills the whole bar itself.
    setAutoFillBackground(false);

    const QColor hover = QColor::fromRgba(kButtonHover);
    const QColor hoverIcon = QColor::fromRgba(kButtonHoverIcon);
    minimize_ =
        new TitleButton(TitleButton::Icon::minimize, kMinimizeIconSize, hover, hoverIcon, this);
    maximize_ =
        new TitleButton(TitleButton::Icon::maximize, kMaximizeIconSize, hover, hoverIcon, this);
    close_ = new TitleButton(TitleButton::Icon::close, kCloseIconSize,
                             QColor::fromRgba(kCloseHover), Qt::white, this);
    minimize_->setObjectName(QStringLiteral("minimizeButton"));
    maximize_->setObjectName(QStringLiteral("maximizeButton"));
    close_->setObjectName(QStringLiteral("closeButton"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);  // the drag area under the title
    row->addWidget(minimize_);
    row->addWidget(maximize_);
    row->addWidget(close_);

    connect(minimize_, &TitleButton::tapped, this, [this] {
        if (window_) window_->minimize();
    });
    connect(maximize_, &TitleButton::tapped, this, &TitleBar::toggleMaximized);
    connect(close_, &TitleButton::tapped, this, &TitleBar::requestClose);
}

void TitleBar::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    update();
}

// Records a state reported from outside and swaps the icon; it does not change the window.
// toggleMaximized() does not call it, so the owner has to report the new state.
void TitleBar::setMaximized(bool maximized) {
    maximized_ = maximized;
    maximize_->setIcon(maximized ? TitleButton::Icon::restore : TitleButton::Icon::maximize);
}

void TitleBar::toggleMaximized() {
    if (!window_) return;
    // The window is asked rather than trusted to our flag: it may have changed by other means.
    if (window_->isMaximized()) {
        window_->unmaximize();
    } else {
        window_->maximize();
    }
}

void TitleBar::requestClose() {
    // With a callback set, the window is not asked to close here; that is left to the callback.
    if (onClose_) {
        onClose_();
    } else if (window_) {
        window_->close();
    }
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::color(AppTheme::kSurface));
    const int buttonsLeft = minimize_->geometry().left();
    // In a bar 400 wide the three 44 wide buttons start at 268, so the title gets 268 - 14 - 8 =
    // 246; in a very narrow bar the width stops at 0 instead of going negative.
    const QRectF titleRect(kTitleInset, 0, qMax(0, buttonsLeft - kTitleInset - 8), height());
    ThemePainter::drawElidedText(p, titleRect, title_,
                                 AppTheme::font(kTitleFontSize, QFont::Medium),
                                 QColor::fromRgba(kTitleColor));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    // A press with another button disarms a drag that was armed before.
    dragArmed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// The system move starts once the pointer moves with the button held, so that a double click
// still reaches us.
void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    // Move events carry no single button, so the held ones are checked through buttons().
    if (dragArmed_ && (event->buttons() & Qt::LeftButton)) {
        // Cleared first, so one press starts at most one system move.
        dragArmed_ = false;
        if (window_) window_->startDragging();
    }
    event->accept();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    dragArmed_ = false;
    event->accept();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press as this event, so moving the mouse after it starts no drag.
    dragArmed_ = false;
    if (event->button() == Qt::LeftButton) toggleMaximized();
    event->accept();
}

}  // namespace app
