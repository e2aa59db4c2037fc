/*
 * Paints the rounded background behind a vertical layout that callers fill through rows().
 */
#include "features/profile/widgets/settings_card.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"

namespace app {

SettingsCard::SettingsCard(QWidget* parent) : QWidget(parent) {
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    // Rows touch each other and the card's edges, so any padding has to come from the rows
    // themselves.
    rows_->setSpacing(0);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::color(AppTheme::kCard));
    painter.drawRoundedRect(QRectF(rect()), AppTheme::kCardRadius, AppTheme::kCardRadius);
}

}  // namespace app
