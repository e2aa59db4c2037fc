/*
 * Styles a plain label as a caption of fixed height, once in the constructor; QColor::name()
 * writes the colours as #rrggbb, without alpha.
 */
#include "features/contact/widgets/dept_header.h"

#include "core/theme/app_theme.h"

namespace app {

DeptHeader::DeptHeader(const QString& text, QWidget* parent) : PlainLabel(text, parent) {
    setObjectName(QStringLiteral("deptHeader"));
    setFixedHeight(kHeight);
    setStyleSheet(QStringLiteral("padding-left:16px;font-size:12px;color:%1;background:%2;")
                      .arg(QColor::fromRgba(AppTheme::kTextTertiary).name(),
                           QColor::fromRgba(AppTheme::kPageBackground).name()));
}

}  // namespace app
