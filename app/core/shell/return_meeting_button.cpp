/*
 * Paints and sizes the pill that leads back to a hidden meeting. The width follows the title, so
 * sizeHint, paintEvent and titleWidth share one font and one elided text. A new title resizes the
 * button at once, and taps leave through the clicked signal of QAbstractButton.
 */
#include "core/shell/return_meeting_button.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "core/shell/glyph_painter.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

namespace {
QFont titleFont() {
    return AppTheme::font(ReturnMeetingButton::kTitleSize, QFont::DemiBold);
}
}  // namespace

ReturnMeetingButton::ReturnMeetingButton(QString title, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)) {
    setObjectName(QStringLiteral("returnMeetingButton"));
    setCursor(Qt::PointingHandCursor);
    // Gives the button its size without a layout, which suits a parent that places it by hand.
    resize(sizeHint());
}

void ReturnMeetingButton::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    // The width depends on the title, so the button is resized here and updateGeometry tells a
    // layout, if there is one.
    resize(sizeHint());
    updateGeometry();
    update();
}

QString ReturnMeetingButton::shownTitle() const {
    return QFontMetrics(titleFont()).elidedText(title_, Qt::ElideRight, kTitleMaxWidth);
}

int ReturnMeetingButton::titleWidth() const {
    // Measures the elided text, so a short title gives a narrower pill and a long one stops at 160
    // px.
    return std::min(kTitleMaxWidth, QFontMetrics(titleFont()).horizontalAdvance(shownTitle()));
}

QSize ReturnMeetingButton::sizeHint() const {
    // The widest pill is 16 + 18 + 8 + 160 + 8 + 8 + 16 = 234 px.
    return {kPaddingH + kIconSize + kGap + titleWidth() + kGap + kDotSize + kPaddingH, kHeight};
}

void ReturnMeetingButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor background = AppTheme::color(kBackground);
    if (isDown()) background = AppTheme::color(AppTheme::kPrimaryPressed);
    painter.setBrush(background);
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);

    // x walks through the same parts that sizeHint adds up: the icon at 16, the title at 42, the
    // dot 8 px after the title. Change both together, or the dot leaves its place.
    qreal x = kPaddingH;
    GlyphPainter::paint(painter, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                        GlyphPainter::Glyph::videoCamera, Qt::white, true);
    x += kIconSize + kGap;
    painter.setPen(Qt::white);
    painter.setFont(titleFont());
    painter.drawText(QRectF(x, 0, titleWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownTitle());
    x += titleWidth() + kGap;
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::color(kDot));
    painter.drawEllipse(QRectF(x, (height() - kDotSize) / 2.0, kDotSize, kDotSize));
    if (hasFocus())
        KeyboardTap::paintFrame(painter, rect(), height() / 2.0,
                                QColor::fromRgba(KeyboardTap::kLightFrameColor));
}

void ReturnMeetingButton::keyPressEvent(QKeyEvent* event) {
    // Space is the button's own; Enter presses it too, as on the other custom controls.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        KeyboardTap::isTapKey(*event) && !event->isAutoRepeat()) {
        // A held key sends repeats, which the check above leaves out, so one press gives one
        // click.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace app
