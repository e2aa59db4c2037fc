/*
 * Lays out a section header from values fixed at construction. The header does not fold anything
 * itself: TapRow emits tapped(), and the owner flips its own flag and builds a new header with the
 * other arrow. The grey band is painted by TapRow, not by a style sheet.
 */
#include "features/contact/widgets/expandable_header.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/theme/app_theme.h"
#include "features/contact/widgets/contact_glyph.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kArrowSize = 16;
constexpr QRgb kBand = 0xFFF2F3F5;
}  // namespace

ExpandableHeader::ExpandableHeader(const QString& title, int count, bool expanded, int indent,
                                   QWidget* parent)
    : TapRow(parent), title_(title), count_(count), expanded_(expanded) {
    setObjectName(QStringLiteral("expandableHeader"));
    setAccessibleName(title);
    setFixedHeight(kHeight);
    setBackground(QColor::fromRgba(kBand));
    auto* l = new QHBoxLayout(this);
    // The indent adds to the base inset: a top-level header with indent 0 starts at 16, a
    // department with kNestedIndent at 32.
    l->setContentsMargins(kBaseInset + indent, 0, 16, 0);
    l->setSpacing(6);
    l->addWidget(
        new ContactGlyph(expanded ? ContactGlyph::Kind::arrowDown : ContactGlyph::Kind::arrowRight,
                         kArrowSize, QColor::fromRgba(AppTheme::kTextBody), this));
    auto* name = new PlainLabel(title, this);
    name->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:%1;")
                            .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    // The title takes the spare width, which pushes the count to the right edge.
    l->addWidget(name, 1);
    auto* number = new PlainLabel(QString::number(count), this);
    number->setObjectName(QStringLiteral("headerCount"));
    number->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                              .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    l->addWidget(number);
}

}  // namespace app
