/*
 * Reuses one label for successive notices: a new text replaces the current one and restarts the
 * countdown that hides it.
 */
#include "features/im/pages/chat_snack_bar.h"

namespace app {

ChatSnackBar::ChatSnackBar(QWidget* parent) : PlainLabel(parent) {
    setObjectName(QStringLiteral("chatSnackBar"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide_.setSingleShot(true);
    connect(&hide_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void ChatSnackBar::showText(const QString& text, QRgb background, int ms) {
    setText(text);
    setStyleSheet(QStringLiteral("#chatSnackBar{background:%1;color:white;border-radius:6px;"
                                 "padding:10px 16px;font-size:13px;}")
                      .arg(QColor(background).name()));
    place();
    show();
    raise();
    // Starting a running timer restarts it, so a second notice gets its full time.
    hide_.start(ms);
}

void ChatSnackBar::place() {
    QWidget* p = parentWidget();
    if (!p) return;
    // A parent 400 wide gives 368, one 1000 wide gives the 420 limit, and one 100 wide gives the
    // minimum 120.
    const int width = std::min(kMaxWidth, p->width() - 32);
    setFixedWidth(std::max(width, 120));
    adjustSize();
    move((p->width() - this->width()) / 2, p->height() - height() - kBottomMargin);
}

}  // namespace app
