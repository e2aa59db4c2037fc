/*
 * Builds the line as a plain widget that is nothing but its background fill.
 */
#include "shared/widgets/divider_line.h"

#include <QPalette>
#include <QWidget>

#include "core/theme/app_theme.h"

namespace app {

QWidget* makeVerticalDivider(QWidget* parent) {
    auto* divider = new QWidget(parent);
    divider->setFixedWidth(1);
    // A plain child widget does not paint its Window colour without this.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::kDivider));
    divider->setPalette(palette);
    return divider;
}

}  // namespace app
