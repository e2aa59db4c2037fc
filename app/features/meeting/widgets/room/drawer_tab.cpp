/*
 * Paints a flat tab whose label, underline and focus frame all depend on the state at paint time.
 * A click does not select the tab by itself: the owner answers the clicked signal and calls
 * setSelected on the tabs concerned.
 */
#include "features/meeting/widgets/room/drawer_tab.h"

#include <QPainter>

#include "core/theme/app_theme.h"

namespace app {

DrawerTab::DrawerTab(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    QFont f = font();
    f.setPixelSize(kFontSize);
    setFont(f);
}

void DrawerTab::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    QFont f = font();
    // Bold text is wider, so this also changes what sizeHint and the underline measure.
    f.setBold(selected);
    setFont(f);
    update();
}

QSize DrawerTab::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 24, kHeight};
}

void DrawerTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(selected_ ? kSelectedText : kText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8);
    p.drawText(rect().adjusted(4, 0, -4, -kLineWidth), Qt::AlignCenter, shown);
    if (selected_) {
        // Measured on the shortened text, so the line matches what is drawn: 60 px of text gets a
        // 68 px line, never wider than the tab.
        const int lineWidth = std::min(width(), fontMetrics().horizontalAdvance(shown) + 8);
        p.fillRect(QRect((width() - lineWidth) / 2, height() - kLineWidth, lineWidth, kLineWidth),
                   QColor(AppTheme::kPrimary));
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor(AppTheme::kPrimary), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -3));
    }
}

}  // namespace app
