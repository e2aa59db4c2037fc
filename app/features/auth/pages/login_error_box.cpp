/*
 * Shows a sign-in failure as a rounded panel with an icon on the left and wrapping text beside it.
 * The constructor builds the row once; after that setMessage() swaps the label's text and
 * paintEvent() draws the background behind the child widgets. Hiding the box when there is no
 * message is left to its owner.
 */
#include "features/auth/pages/login_error_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/shell/glyph_painter.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kIconGap = 8;
constexpr qreal kIconPixelRatio = 2.0;

QPixmap errorIcon() {
    // Twice the logical size, so 32 x 32 device pixels for a 16 x 16 icon, which keeps it sharp on
    // dense screens.
    QPixmap pixmap(QSize(LoginErrorBox::kIconSize, LoginErrorBox::kIconSize) * kIconPixelRatio);
    pixmap.setDevicePixelRatio(kIconPixelRatio);
    // A new pixmap starts with undefined content, so it is cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    GlyphPainter::paint(painter, QRectF(0, 0, LoginErrorBox::kIconSize, LoginErrorBox::kIconSize),
                        GlyphPainter::Glyph::error, AppTheme::color(AppTheme::kError));
    return pixmap;
}

}  // namespace

LoginErrorBox::LoginErrorBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginErrorBox"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kIconGap);
    auto* icon = new PlainLabel(this);
    icon->setPixmap(errorIcon());
    icon->setFixedSize(kIconSize, kIconSize);
    // Aligned to the top, the icon stays beside the first line when the message wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    text_ = new PlainLabel(this);
    text_->setWordWrap(true);
    text_->setFont(AppTheme::font(kTextSize));
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, AppTheme::color(AppTheme::kError));
    text_->setPalette(palette);
    layout->addWidget(text_, 1);
}

void LoginErrorBox::setMessage(const QString& message) {
    text_->setText(message);
}

QString LoginErrorBox::message() const {
    return text_->text();
}

void LoginErrorBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::color(kBackground));
    painter.drawRoundedRect(rect(), kRadius, kRadius);
}

}  // namespace app
